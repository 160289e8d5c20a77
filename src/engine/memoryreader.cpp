#include "engine/memoryreader.h"

#include "engine/busengine.h"
#include "buslink/frames.h"
#include "common/hexutil.h"
#include "common/operationlog.h"
#include "engine/operationstatus.h"
#include "buslink/seriallink.h"

namespace {

// A read reply is four bytes: eight hexadecimal digits.
constexpr int PartChars = 8;

} // namespace

QString MemoryReader::doubtText(Doubt why)
{
    switch (why) {
    case Doubt::Surplus:
        return QStringLiteral("a line came that was no reply to its read (a button pressed on "
                              "the bus?)");
    case Doubt::NoReply:
        return QStringLiteral("a request got no reply");
    case Doubt::Invalid:
        return QStringLiteral("a reply was not eight hexadecimal digits");
    default:
        return QStringLiteral("its initialisation or selection was refused");
    }
}

EngineTimer &MemoryReader::partTimer()
{
    BusEngine &e = m_ctx.engine;
    return hasTarget() && target().paramBlock ? e.TReadParams : e.TReadSerials;
}

int MemoryReader::dataStep() const
{
    return !m_targets.isEmpty() && m_targets.at(qBound(0, m_index, int(m_targets.size()) - 1))
                                       .paramBlock
               ? Step::DataStep
               : Step::SerialsStep;
}

void MemoryReader::startReads()
{
    BusEngine &e = m_ctx.engine;
    e.TSelMemReadDevice.setHandler([this]() { TSelMemReadDeviceTimer(); });
    e.TReadSerials.setHandler([this]() { partTimerFired(); });
    e.TReadParams.setHandler([this]() { partTimerFired(); });
    e.TReadSerialsExt.setHandler([this]() { TReadSerialsExtTimer(); });
    m_index = 0;
    m_repeated = false;
    m_lastDoubt = Doubt::None;
    const int perRead = partTimer().interval();
    planWork(false, perRead,
             e.TSelMemReadDevice.interval() + 2 * perRead + e.TReadSerialsExt.interval());
    startDevice();
}

void MemoryReader::startDevice()
{
    m_inWork = true;
    m_readsSent = 0;
    m_partsReceived = 0;
    m_allSent = false;
    m_tickDue = false;
    m_received.clear();
    stopWaitingForAbort();
    gotoTarget();
    initBus(Step::InitRead, m_ctx.engine.TSelMemReadDevice);
}

void MemoryReader::acknowledgement(int step, bool positive)
{
    EngineState &s = es();
    BusEngine &e = m_ctx.engine;
    if (step == Step::InitRead) {
        if (!positive) {
            m_ctx.log.append(QStringLiteral("> Response to InitQBXBUS Failed!"));
            if (!waitForAbort(QStringLiteral("The interface box refused the bus initialisation."),
                              QStringLiteral("check the cable and ") + rereadAdvice() +
                                  QLatin1Char('.')))
                inDoubt(Doubt::Refused);
            return;
        }
        m_ctx.log.append(QStringLiteral("> Response to InitQBXBUS OK!"));
        if (!s.AbortRequested)
            e.TSelMemReadDevice.start();
        return;
    }
    if (step != Step::SelMemRead)
        return;
    if (!positive) {
        m_ctx.log.append(QStringLiteral("> Response to SelMemAccess Failed!"));
        // Three repetitions for the whole door station; a positive select
        // grants them anew.
        if (s.RetryCount < 3) {
            ++s.RetryCount;
            if (!s.AbortRequested)
                e.TSelMemReadDevice.start();
            return;
        }
        if (!waitForAbort(QStringLiteral("Door station %1 refused the memory selection four times.")
                              .arg(target().serial),
                          QStringLiteral("check the door station and ") + rereadAdvice() +
                              QLatin1Char('.')))
            inDoubt(Doubt::Refused);
        return;
    }
    m_ctx.log.append(QStringLiteral("> Response to SelMemAccess OK!"));
    s.RetryCount = 0;
    m_ctx.log.append(target().paramBlock ? QStringLiteral("> Preparing to read parameters...")
                                         : QStringLiteral("> Preparing to read Phone serials..."));
    if (!s.AbortRequested) {
        partTimer().start();
        armSupervision(partTimer());
    }
}

void MemoryReader::TSelMemReadDeviceTimer()
{
    EngineState &s = es();
    m_ctx.engine.TSelMemReadDevice.stop();
    if (!running() || !hasTarget() || s.AbortRequested)
        return;
    s.LastPartRequested = false;
    s.BusStep = Step::SelMemRead;
    s.MemAddress = target().firstRead;
    sendSelect(m_ctx.engine.TSelMemReadDevice);
}

void MemoryReader::partTimerFired()
{
    if (!running() || !hasTarget() || m_allSent || es().AbortRequested) {
        partTimer().stop();
        return;
    }
    if (es().ReplyPending) {
        // One read at a time: the next goes out when this reply is in.
        partTimer().stop();
        m_tickDue = true;
        return;
    }
    sendPart();
    // At reply speed the timer only paces the first read.
    if (m_ctx.fastRead && m_ctx.fastRead())
        partTimer().stop();
}

void MemoryReader::sendPart()
{
    EngineState &s = es();
    s.BusStep = dataStep();
    m_ctx.engine.awaitReply(false);
    if (!sent(SendReadLocation(m_ctx.log, m_ctx.port, s.MemAddress)))
        return;
    s.MemAddress += 4;
    ++m_readsSent;
    armSupervision(partTimer());
    if (s.MemAddress <= target().lastRead)
        return;
    // The door station's last command is out.
    partTimer().stop();
    m_allSent = true;
    if (m_ctx.status.elapsedRunning())
        m_ctx.status.elapsed(OperationStatus::Elapsed::Stop);
    if (lastTarget())
        s.LastPartRequested = true;
}

void MemoryReader::dataLine(int step, const QString &payload)
{
    if (!running() || !m_inWork || step != dataStep() || es().AbortRequested) {
        surplusLine();
        return;
    }
    ++m_partsReceived;
    if (payload.size() != PartChars || !IsHexText(payload)) {
        m_ctx.log.append(QStringLiteral("> Invalid reply: ") + payload);
        inDoubt(Doubt::Invalid);
        return;
    }
    m_ctx.status.stepProgress();
    m_received.append(payload);
    partTaken(payload);
    armSupervision(partTimer());
    if (!m_allSent) {
        if (m_ctx.fastRead && m_ctx.fastRead()) {
            sendPart();
        } else if (m_tickDue) {
            m_tickDue = false;
            sendPart();
            if (!m_allSent && !es().AbortRequested)
                partTimer().start();
        }
        return;
    }
    if (m_partsReceived < m_readsSent)
        return;
    // Every reply is in. A line that came before the last of them shows up
    // as one more line: wait for the line to stay quiet.
    stopSupervision();
    m_ctx.engine.waitQuiet(partTimer().interval(), [this]() { guardEnded(); },
                           BusEngine::Quiet::Guard);
}

void MemoryReader::guardEnded()
{
    m_inWork = false;
    deviceRead(m_received);
    if (!running())
        return;
    if (lastTarget()) {
        allRead();
        return;
    }
    m_ctx.engine.TReadSerialsExt.start();
}

void MemoryReader::TReadSerialsExtTimer()
{
    m_ctx.engine.TReadSerialsExt.stop();
    if (!running() || es().AbortRequested)
        return;
    ++m_index;
    m_repeated = false;
    m_ctx.status.elapsed(OperationStatus::Elapsed::Start);
    startDevice();
}

void MemoryReader::surplusLine()
{
    // Between two door stations nothing is in work: the next one is read
    // from its start anyway.
    if (!running() || !m_inWork || es().AbortRequested)
        return;
    inDoubt(Doubt::Surplus);
}

void MemoryReader::supervisionExpired()
{
    if (!running() || !m_inWork)
        return;
    inDoubt(Doubt::NoReply);
}

void MemoryReader::inDoubt(Doubt why)
{
    BusEngine &e = m_ctx.engine;
    m_lastDoubt = why;
    stopStepTimers();
    stopSupervision();
    stopWaitingForAbort();
    m_tickDue = false;
    // Its parts will come again.
    const int taken = int(m_received.size() / PartChars);
    m_ctx.status.setProgressPosition(qMax(0, m_ctx.status.progressPosition() - taken));
    const qint32 serial = target().serial;
    const bool again = !m_repeated;
    m_ctx.log.append(QStringLiteral("> ERROR: Door station %1: %2; nothing was changed.%3")
                         .arg(serial)
                         .arg(doubtText(why))
                         .arg(again ? QStringLiteral(" It is read once more.") : QString()));
    const EngineTimer &timer = partTimer();
    if (again) {
        m_repeated = true;
        e.waitQuiet(timer.interval(), [this]() {
            if (running())
                startDevice();
        });
        return;
    }
    m_inWork = false;
    QString failure;
    switch (why) {
    case Doubt::Surplus:
        // The advice names this read's own repetition: pressing Read serials
        // after a failed backup or verify would replace the table to be sent.
        failure = QStringLiteral("the bus was not quiet while door station %1 was read (buttons "
                                 "pressed?); %2. ") +
                  capitalised(rereadAdvice()) +
                  QStringLiteral(" when no one uses the door stations.");
        break;
    case Doubt::NoReply:
        failure = QStringLiteral("door station %1 did not answer; %2. Check the cable and ") +
                  rereadAdvice() + QLatin1Char('.');
        break;
    case Doubt::Refused:
        failure = QStringLiteral("the bus refused to initialise or to select door station %1; "
                                 "%2. Check the cable and the door station, then ") +
                  rereadAdvice() + QLatin1Char('.');
        break;
    default:
        failure = QStringLiteral("the replies of door station %1 could not be used; %2. Check "
                                 "the cable and ") +
                  rereadAdvice() + QLatin1Char('.');
        break;
    }
    failure = failure.arg(serial).arg(unchangedText());
    e.waitQuiet(timer.interval(), [this, failure, why]() { readFailed(failure, why); });
}

void MemoryReader::readFailed(const QString &failure, Doubt)
{
    EngineState &s = es();
    s.AbortRequested = true;
    stoppedEarly();
    end(OperationEnd::failed(failure));
}

void MemoryReader::abort()
{
    if (!haltForAbort())
        return;
    m_inWork = false;
    // A reply still on its way must not be taken by the next operation.
    const QString failure =
        m_portUnusable ? QStringLiteral("the bus port could not be used; %1. Reconnect the "
                                        "cable, scan the port and ")
                                 .arg(unchangedText()) +
                             rereadAdvice() + QLatin1Char('.')
                       : QStringLiteral("aborted; %1.").arg(unchangedText());
    m_ctx.engine.waitQuiet(partTimer().interval(),
                           [this, failure]() { end(OperationEnd::failed(failure)); });
}

void MemoryReader::portLost()
{
    if (!running())
        return;
    m_ctx.log.append(QStringLiteral("> ERROR: The bus port was lost; the operation is stopped."));
    es().AbortRequested = true;
    m_inWork = false;
    stoppedEarly();
    end(OperationEnd::failed(QStringLiteral("the bus port was lost; %1. Reconnect the cable, "
                                            "scan the port and ")
                                 .arg(unchangedText()) +
                             rereadAdvice() + QLatin1Char('.')));
}
