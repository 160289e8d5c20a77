#include "engine/memorywriter.h"

#include "engine/busengine.h"
#include "buslink/frames.h"
#include "common/hexutil.h"
#include "common/operationlog.h"
#include "engine/operationstatus.h"
#include "buslink/seriallink.h"

namespace {

QString times(int n)
{
    switch (n) {
    case 1:
        return QStringLiteral("once");
    case 2:
        return QStringLiteral("twice");
    default:
        return QStringLiteral("%1 times").arg(n);
    }
}

} // namespace

EngineTimer &MemoryWriter::partTimer()
{
    BusEngine &e = m_ctx.engine;
    return hasTarget() && target().paramBlock ? e.TWriteParams : e.TWriteSerials;
}

int MemoryWriter::writeStep() const
{
    return !m_targets.isEmpty() && m_targets.first().paramBlock ? Step::WriteParams
                                                                : Step::DataStep;
}

void MemoryWriter::startWrites(const QStringList &written)
{
    BusEngine &e = m_ctx.engine;
    e.TSelMemWriteDevice.setHandler([this]() { TSelMemWriteDeviceTimer(); });
    e.TWriteSerials.setHandler([this]() { partTimerFired(); });
    e.TWriteParams.setHandler([this]() { partTimerFired(); });
    e.TWriteSerialsExt.setHandler([this]() { TWriteSerialsExtTimer(); });
    e.TReset.setHandler([this]() { TResetTimer(); });
    m_written = written;
    m_failure.clear();
    m_index = 0;
    const int perWrite = partTimer().interval();
    planWork(true, perWrite,
             e.TSelMemWriteDevice.interval() + 2 * perWrite + e.TWriteSerialsExt.interval());
    startDevice();
}

void MemoryWriter::startDevice()
{
    es().RetryCount = 0;
    m_deviceTouched = false;
    m_refusals = 0;
    m_noAnswers = 0;
    m_acked = Command::None;
    gotoTarget();
    sendInit();
}

void MemoryWriter::sendInit()
{
    stopWaitingForAbort();
    m_outstanding = Command::Init;
    initBus(Step::InitWrite, m_ctx.engine.TSelMemWriteDevice);
}

void MemoryWriter::acknowledgement(int step, bool positive)
{
    EngineState &s = es();
    BusEngine &e = m_ctx.engine;
    if (!running())
        return;
    m_outstanding = Command::None;
    m_ackedPositive = positive;
    if (step == Step::InitWrite) {
        m_acked = Command::Init;
        if (!positive) {
            m_ctx.log.append(QStringLiteral("> Response to InitQBXBUS Failed!"));
            if (!waitForAbort(QStringLiteral("The interface box refused the bus initialisation."),
                              QStringLiteral("check the cable and %1.").arg(againAdvice()))) {
                m_ctx.log.append(QStringLiteral("> ERROR: The interface box refused the bus "
                                                "initialisation; door station %1 was not written.")
                                     .arg(target().serial));
                failWrite(QStringLiteral("the interface box refused the bus initialisation; "
                                         "door station %1 was not written. Check the cable and "
                                         "%2.")
                              .arg(target().serial)
                              .arg(againAdvice()));
            }
            return;
        }
        m_ctx.log.append(QStringLiteral("> Response to InitQBXBUS OK!"));
        if (!s.AbortRequested)
            e.TSelMemWriteDevice.start();
        return;
    }
    if (step == Step::SerialsStep) {
        m_acked = Command::Select;
        if (!positive) {
            m_ctx.log.append(QStringLiteral("> Response to SelMemAccess Failed!"));
            ++m_refusals;
            if (s.RetryCount < 3) {
                ++s.RetryCount;
                if (!s.AbortRequested)
                    e.TSelMemWriteDevice.start();
                return;
            }
            const QString error =
                QStringLiteral("Door station %1 refused the memory selection four times.")
                    .arg(target().serial);
            if (!waitForAbort(error, QStringLiteral("check the door station and %1.").arg(againAdvice()))) {
                m_ctx.log.append(QStringLiteral("> ERROR: ") + error +
                                 QStringLiteral(" It was not written."));
                failWrite(QStringLiteral("door station %1 refused the memory selection; it was "
                                         "not written. Check the door station and %2.")
                              .arg(target().serial)
                              .arg(againAdvice()));
            }
            return;
        }
        s.RetryCount = 0;
        m_refusals = m_noAnswers = 0;
        m_ctx.log.append(QStringLiteral("> Response to SelMemAccess OK!"));
        m_ctx.log.append(target().paramBlock ? QStringLiteral("> Preparing to write parameters...")
                                             : QStringLiteral("> Preparing to write phone serials..."));
        if (!s.AbortRequested)
            partTimer().start();
        return;
    }
    if (step != writeStep())
        return;
    m_acked = Command::Write;
    if (!positive) {
        m_ctx.log.append(QStringLiteral("> Response to WriteData Failed!"));
        ++m_refusals;
        if (s.RetryCount < 3) {
            ++s.RetryCount;
            if (!s.AbortRequested) {
                partTimer().start();
                armSupervision(partTimer());
            }
            return;
        }
        budgetSpent(Command::Write);
        return;
    }
    QString &digits = image(target());
    m_ctx.log.append(QStringLiteral("> Response to WriteData OK!, Part: ") + digits.left(4));
    m_ackedAddress = s.MemAddress;
    m_ackedDigits = digits.left(4);
    digits.remove(0, 4);
    s.MemAddress += 2;
    s.RetryCount = 0;
    m_refusals = m_noAnswers = 0;
    m_ctx.status.stepProgress();
    if (s.MemAddress <= target().lastWrite) {
        partTimer().start();
        armSupervision(partTimer());
        return;
    }
    // The door station is done once the line stays quiet: a line now would
    // show that the last acknowledgement belonged to another one.
    partTimer().stop();
    if (m_ctx.status.elapsedRunning())
        m_ctx.status.elapsed(OperationStatus::Elapsed::Stop);
    stopSupervision();
    e.waitQuiet(partTimer().interval(), [this]() { guardEnded(); }, BusEngine::Quiet::Guard);
}

void MemoryWriter::TSelMemWriteDeviceTimer()
{
    EngineState &s = es();
    m_ctx.engine.TSelMemWriteDevice.stop();
    if (!running() || !hasTarget() || s.AbortRequested)
        return;
    stopWaitingForAbort();
    s.BusStep = Step::SerialsStep;
    if (!m_deviceTouched)
        s.MemAddress = target().firstWrite;
    m_outstanding = Command::Select;
    sendSelect(m_ctx.engine.TSelMemWriteDevice);
}

void MemoryWriter::partTimerFired()
{
    EngineState &s = es();
    EngineTimer &timer = partTimer();
    timer.stop();
    if (!running() || !hasTarget() || s.AbortRequested || !m_failure.isEmpty())
        return;
    const QString digits = image(target()).left(4);
    if (digits.size() != 4) {
        // Never pad or borrow: the image is used up.
        m_ctx.log.append(QStringLiteral("> ERROR: The memory image for door station %1 ended "
                                        "early; its memory may be incomplete.")
                             .arg(target().serial));
        failWrite(QStringLiteral("the memory image of door station %1 ended early; its memory "
                                 "may be incomplete. %2.")
                      .arg(target().serial)
                      .arg(capitalised(againAdvice())));
        return;
    }
    s.BusStep = writeStep();
    m_outstanding = Command::Write;
    m_sentDigits = digits;
    m_deviceTouched = true;
    m_ctx.engine.awaitReply(true);
    if (sent(SendWriteData(m_ctx.log, m_ctx.port, s.MemAddress, digits)))
        armSupervision(timer);
}

void MemoryWriter::guardEnded()
{
    if (!running() || es().AbortRequested || !m_failure.isEmpty())
        return;
    if (lastTarget()) {
        allWritten();
        m_ctx.engine.TReset.start();
        return;
    }
    m_ctx.engine.TWriteSerialsExt.start();
}

void MemoryWriter::TWriteSerialsExtTimer()
{
    m_ctx.engine.TWriteSerialsExt.stop();
    if (!running() || es().AbortRequested || !m_failure.isEmpty())
        return;
    ++m_index;
    m_ctx.status.elapsed(OperationStatus::Elapsed::Start);
    startDevice();
}

void MemoryWriter::surplusLine()
{
    EngineState &s = es();
    BusEngine &e = m_ctx.engine;
    if (!running() || s.AbortRequested || !m_failure.isEmpty() || !hasTarget())
        return;
    const bool positive = m_ackedPositive;
    switch (m_acked) {
    case Command::Init:
        // Waiting for Abort after a refused initialisation, or about to
        // select on a "1" that may have been another line's.
        if (!positive && !waitingForAbort())
            return;
        e.TSelMemWriteDevice.stop();
        m_ctx.log.append(QStringLiteral("> The acknowledgement of InitQBXBUS is in doubt; it is "
                                        "sent again."));
        sendInit();
        return;
    case Command::Select:
        if (!positive && !waitingForAbort())
            return;  // its repetition is on its way
        partTimer().stop();
        m_ctx.log.append(QStringLiteral("> The acknowledgement of SelMemAccess is in doubt; it "
                                        "is sent again."));
        e.TSelMemWriteDevice.start();
        return;
    case Command::Write: {
        if (!positive)
            return;  // the same part goes out again anyway
        // The door station may not hold these two bytes: write them again.
        e.cancelQuiet();
        e.TWriteSerialsExt.stop();
        e.TReset.stop();
        m_ctx.log.append(QStringLiteral("> The acknowledgement of the write at address %1 is "
                                        "in doubt; it is sent again.")
                             .arg(IntToHexText(m_ackedAddress)));
        image(target()).prepend(m_ackedDigits);
        s.MemAddress = m_ackedAddress;
        m_ctx.status.setProgressPosition(qMax(0, m_ctx.status.progressPosition() - 1));
        if (m_ctx.status.elapsedRunning() == false)
            m_ctx.status.elapsed(OperationStatus::Elapsed::Start);
        m_acked = Command::None;
        partTimer().start();
        armSupervision(partTimer());
        return;
    }
    case Command::None:
        return;
    }
}

void MemoryWriter::supervisionExpired()
{
    if (!running() || m_outstanding == Command::None || !m_failure.isEmpty())
        return;
    const Command lost = m_outstanding;
    m_outstanding = Command::None;
    ++m_noAnswers;
    stopStepTimers();
    const EngineTimer &timer =
        lost == Command::Write ? partTimer() : m_ctx.engine.TSelMemWriteDevice;
    // A late acknowledgement must not be taken for the repetition's.
    m_ctx.engine.waitQuiet(timer.interval(), [this, lost]() {
        EngineState &s = es();
        if (!running() || s.AbortRequested || !m_failure.isEmpty())
            return;
        if (s.RetryCount < 3) {
            ++s.RetryCount;
            resend(lost);
        } else {
            budgetSpent(lost);
        }
    });
}

void MemoryWriter::resend(Command command)
{
    switch (command) {
    case Command::Init:
        sendInit();
        break;
    case Command::Select:
        TSelMemWriteDeviceTimer();
        break;
    case Command::Write:
        partTimerFired();
        break;
    case Command::None:
        break;
    }
}

void MemoryWriter::budgetSpent(Command command)
{
    const MemoryTarget &t = target();
    QString tally;
    if (m_refusals > 0)
        tally = QStringLiteral("refused ") + times(m_refusals);
    if (m_noAnswers > 0)
        tally += (tally.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("no answer ") +
                 times(m_noAnswers);
    if (command == Command::Write) {
        const QString address = IntToHexText(es().MemAddress);
        m_ctx.log.append(QStringLiteral("> ERROR: Door station %1 did not take the write at "
                                        "address %2 (%3); its memory may be incomplete.")
                             .arg(t.serial)
                             .arg(address, tally));
        failWrite(QStringLiteral("door station %1 did not take the write at address %2; its "
                                 "memory may be incomplete. Check the door station and the "
                                 "cable, then %3.")
                      .arg(t.serial)
                      .arg(address, againAdvice()));
        return;
    }
    const QString what = command == Command::Init ? QStringLiteral("the bus initialisation")
                                                  : QStringLiteral("its memory selection");
    m_ctx.log.append(QStringLiteral("> ERROR: Door station %1: %2 got no answer (%3); it was not "
                                    "written.")
                         .arg(t.serial)
                         .arg(what, tally));
    failWrite(QStringLiteral("door station %1 could not be reached (%2 got no answer). Check the "
                             "cable, then %3.")
                  .arg(t.serial)
                  .arg(what, againAdvice()));
}

QString MemoryWriter::notWritten(bool untouchedCurrent) const
{
    QList<qint32> serials;
    for (int i = untouchedCurrent && !m_deviceTouched ? m_index : m_index + 1;
         i < m_targets.size(); ++i)
        serials.append(m_targets.at(i).serial);
    return serials.isEmpty() ? QString() : serialList(serials);
}

void MemoryWriter::logNotWritten(bool untouchedCurrent)
{
    const QString serials = notWritten(untouchedCurrent);
    if (!serials.isEmpty())
        m_ctx.log.append(QStringLiteral("> ERROR: Door stations not written in this operation: ") +
                         serials + QLatin1Char('.'));
}

QString MemoryWriter::mayBeIncomplete() const
{
    return m_deviceTouched && m_index < m_targets.size()
               ? QString::number(m_targets.at(m_index).serial)
               : QString();
}

void MemoryWriter::failWrite(const QString &failure)
{
    EngineState &s = es();
    // Every caller has named the door station in work already.
    const QString notDone = notWritten(false);
    logNotWritten(false);
    m_failure = notDone.isEmpty() ? failure
                                  : failure + QStringLiteral(" Not written: %1.").arg(notDone);
    s.AbortRequested = true;
    stopStepTimers();
    stopSupervision();
    stopWaitingForAbort();
    m_ctx.engine.TReset.start();
}

void MemoryWriter::TResetTimer()
{
    EngineState &s = es();
    m_ctx.engine.TReset.stop();
    if (!running())
        return;
    s.BusStep = Step::Idle;
    if (m_ctx.port.isOpen())
        SendResetDevice(m_ctx.log, m_ctx.port);
    stoppedEarly();
    end(m_failure.isEmpty() ? OperationEnd::done() : OperationEnd::failed(m_failure));
}

void MemoryWriter::abort()
{
    if (!haltForAbort())
        return;

    const QString incomplete = mayBeIncomplete();
    const QString notDone = notWritten(true);
    if (!incomplete.isEmpty())
        m_ctx.log.append(QStringLiteral("> ERROR: The write was %1; the memory of door "
                                        "station %2 may be incomplete.")
                             .arg(m_portUnusable ? QStringLiteral("stopped")
                                                 : QStringLiteral("aborted"))
                             .arg(incomplete));
    logNotWritten(true);
    QString failure = m_portUnusable ? QStringLiteral("the bus port could not be used")
                                     : QStringLiteral("aborted");
    if (!incomplete.isEmpty())
        failure += QStringLiteral("; door station %1 may be incomplete").arg(incomplete);
    if (!notDone.isEmpty())
        failure += QStringLiteral("; not written: %1").arg(notDone);
    m_failure = failure + (m_portUnusable ? QStringLiteral(". Reconnect the cable, scan the port "
                                                           "and %1.")
                                                .arg(againAdvice())
                                          : QStringLiteral(". %1.").arg(capitalised(againAdvice())));
    // The reset goes out once nothing of this write is on its way any more,
    // whether or not a late acknowledgement came.
    m_ctx.engine.waitQuiet(partTimer().interval(), [this]() { m_ctx.engine.TReset.start(); });
}

void MemoryWriter::portLost()
{
    if (!running())
        return;
    m_ctx.log.append(QStringLiteral("> ERROR: The bus port was lost; the operation is stopped."));
    const QString incomplete = mayBeIncomplete();
    const QString notDone = notWritten(true);
    if (!incomplete.isEmpty())
        m_ctx.log.append(
            QStringLiteral("> ERROR: Memory of door station %1 may be incomplete.").arg(incomplete));
    logNotWritten(true);
    es().AbortRequested = true;
    stoppedEarly();
    QString failure = QStringLiteral("the bus port was lost");
    if (!incomplete.isEmpty())
        failure += QStringLiteral("; door station %1 may be incomplete").arg(incomplete);
    if (!notDone.isEmpty())
        failure += QStringLiteral("; not written: %1").arg(notDone);
    // The reset cannot go out on a lost port; the operation ends all the same.
    end(OperationEnd::failed(failure + QStringLiteral(". Reconnect the cable, scan the port and "
                                                      "%1.")
                                           .arg(againAdvice())));
}
