#include "engine/memoryaccess.h"

#include "engine/busengine.h"
#include "common/dialogs.h"
#include "common/engineclock.h"
#include "tables/installationtables.h"
#include "common/operationlog.h"
#include "memimage/paramblock.h"
#include "memimage/phoneserialcodec.h"
#include "buslink/seriallink.h"

#include <QDir>

namespace {

QString doorStations(int n)
{
    return n == 1 ? QStringLiteral("1 door station") : QStringLiteral("%1 door stations").arg(n);
}

} // namespace

MemoryAccess::MemoryAccess(BusEngine &engine, OperationLog &log, SerialLink &port,
                           InstallationTables &tables, Dialogs &dialogs, EngineClock &clock,
                           QObject *parent)
    : QObject(parent), m_engine(engine), m_dialogs(dialogs), m_clock(clock),
      m_context{engine, log, port, tables, dialogs, clock, m_status, MainImage, ExtImage, {}},
      m_readSerials(m_context), m_sendSerials(m_context), m_paramRead(m_context),
      m_paramWrite(m_context), m_verify(m_context), m_backup(m_context), m_restore(m_context)
{
    for (MemoryOperation *op : std::initializer_list<MemoryOperation *>{
             &m_readSerials, &m_sendSerials, &m_paramRead, &m_paramWrite, &m_verify, &m_backup,
             &m_restore})
        op->ended = [this, op](const OperationEnd &end) { onEnded(*op, end); };

    const auto current = [this]() -> MemoryOperation * {
        return m_current && m_current->running() ? m_current : nullptr;
    };
    engine.setMemoryAckHandler([current](int step, bool positive, const QString &) {
        if (MemoryOperation *op = current())
            op->acknowledgement(step, positive);
    });
    engine.setMemoryDataHandler([current, &log](int step, const QString &payload) {
        if (MemoryOperation *op = current())
            op->dataLine(step, payload);
        else
            log.append(QStringLiteral("> Received: ") + payload);
    });
    engine.setMemorySurplusHandler([current]() {
        if (MemoryOperation *op = current())
            op->surplusLine();
    });
    engine.setAbortHook([current](BusOperation) {
        if (MemoryOperation *op = current())
            op->portUnusable();
    });
    engine.setMemoryBusySource([this]() { return busy(); });
    engine.TMemTimeOut.setHandler([this]() {
        if (m_current)
            m_current->supervisionTick();
        else
            m_engine.TMemTimeOut.stop();
    });
    connect(&port, &SerialLink::portFailed, this, [current]() {
        if (MemoryOperation *op = current())
            op->portLost();
    });
    connect(&engine, &BusEngine::buttonStatesChanged, this, &MemoryAccess::buttonStatesChanged);
}

MemoryAccess::~MemoryAccess() = default;

EngineState &MemoryAccess::state()
{
    return m_engine.state();
}

bool MemoryAccess::busy() const
{
    return m_current && m_current->running();
}

bool MemoryAccess::waitingForAbort() const
{
    return busy() && m_current->waitingForAbort();
}

int MemoryAccess::supervisionMs() const
{
    return m_current ? m_current->supervisionMs() : 3000;
}

QString MemoryAccess::actionName(Action action)
{
    switch (action) {
    case Action::ReadSerials:
        return QStringLiteral("Read serials");
    case Action::SendSerials:
        return QStringLiteral("Send serials");
    case Action::Parameters:
        return QStringLiteral("Parameters");
    case Action::SendParameters:
        return QStringLiteral("Send parameters");
    case Action::InitMemory:
        return QStringLiteral("Init memory");
    case Action::Backup:
        return QStringLiteral("Backup");
    case Action::Restore:
        return QStringLiteral("Restore");
    case Action::None:
        break;
    }
    return QString();
}

bool MemoryAccess::startAction(Action action)
{
    if (!m_engine.idle()) {
        refuse(action, QStringLiteral("another operation still holds the bus; nothing was sent."),
               action == Action::InitMemory);
        return false;
    }
    m_action = action;
    m_verified = false;
    m_verifyRan = false;
    m_engine.beginAction(actionName(action));
    return true;
}

void MemoryAccess::run(MemoryOperation &operation, bool started)
{
    if (started)
        return;
    if (m_current == &operation)
        m_current = nullptr;
    refuse(m_action, QStringLiteral("not started (see the message); nothing was sent."), false);
}

void MemoryAccess::refuse(Action action, const QString &why, bool withBox)
{
    const QString text = actionName(action) + QStringLiteral(": ") + why;
    if (withBox)
        m_dialogs.error(text);
    if (m_action == action)
        m_action = Action::None;
    m_engine.finishAction(ActionResult::failed(ActionResult::Outcome::Refused, text));
}

void MemoryAccess::finish(const ActionResult &result)
{
    if (m_verifyRan) {
        m_lastVerify = result.line();
        m_lastVerifyTime = QDateTime::currentDateTime();
        m_verifyRan = false;
    }
    m_action = Action::None;
    m_current = nullptr;
    m_engine.finishAction(result);
}

void MemoryAccess::btnReadSNClick()
{
    if (m_status.showsAbort(BusOperation::ReadSerials)) {
        if (m_current == &m_readSerials)
            m_readSerials.abort();
        return;
    }
    if (!startAction(Action::ReadSerials))
        return;
    m_current = &m_readSerials;
    run(m_readSerials, m_readSerials.start());
}

void MemoryAccess::btnSendSNClick()
{
    if (m_status.showsAbort(BusOperation::SendSerials)) {
        if (busy())
            m_current->abort();
        return;
    }
    if (!startAction(Action::SendSerials))
        return;
    if (!backupWanted()) {
        m_current = &m_sendSerials;
        run(m_sendSerials, m_sendSerials.start());
        return;
    }
    if (!m_sendSerials.prepare()) {
        refuse(m_action, QStringLiteral("not started (see the message); nothing was sent."), false);
        return;
    }
    backupThen(m_sendSerials.targets(), BusOperation::SendSerials, [this]() {
        m_current = &m_sendSerials;
        m_sendSerials.go();
    });
}

void MemoryAccess::btnParamsClick()
{
    if (m_status.showsAbort(BusOperation::ReadParams)) {
        if (m_current == &m_paramRead)
            m_paramRead.abort();
        return;
    }
    if (!startAction(Action::Parameters))
        return;
    m_current = &m_paramRead;
    if (!m_paramRead.start()) {
        m_current = nullptr;
        refuse(Action::Parameters,
               QStringLiteral("the current row is not a MAIN door station; nothing was sent."),
               false);
    }
}

void MemoryAccess::startParamWrite(const QString &block)
{
    if (!startAction(Action::SendParameters))
        return;
    const DeviceTable &devices = m_context.tables.tblDeviceSerials();
    if (!devices.hasCurrent() || !devices.isMain()) {
        refuse(Action::SendParameters,
               QStringLiteral("the current row is not a MAIN door station; nothing was sent."),
               true);
        return;
    }
    if (!m_paramWrite.prepare(block, false)) {
        refuse(Action::SendParameters,
               QStringLiteral("the parameter block is not valid; nothing was sent."), false);
        return;
    }
    const auto write = [this]() {
        m_current = &m_paramWrite;
        m_paramWrite.go();
    };
    if (backupWanted())
        backupThen(m_paramWrite.targets(), BusOperation::None, write);
    else
        write();
}

void MemoryAccess::startInitMemory()
{
    if (!startAction(Action::InitMemory))
        return;
    const DeviceTable &devices = m_context.tables.tblDeviceSerials();
    if (!devices.hasCurrent() || !devices.isMain()) {
        refuse(Action::InitMemory,
               QStringLiteral("the current row of the device table is not a MAIN door station; "
                              "nothing was sent."),
               true);
        return;
    }
    if (!initMemoryChecks()) {
        refuse(Action::InitMemory, QStringLiteral("not started (see the message); nothing was sent."),
               false);
        return;
    }
    if (!m_paramWrite.prepare(QString::fromLatin1(DefaultParamBlock), true)) {
        refuse(Action::InitMemory, QStringLiteral("not started (see the message); nothing was sent."),
               false);
        return;
    }
    const auto write = [this]() {
        m_current = &m_paramWrite;
        m_paramWrite.go();
    };
    if (!backupWanted()) {
        write();
        return;
    }
    // The parameter block, and the phone serials its Send serials will write.
    backupThen(m_paramWrite.targets() +
                   ActivePhoneSerialTargets(m_context.tables.tblDeviceSerials()),
               BusOperation::None, write);
}

void MemoryAccess::startBackup(const QList<MemoryTarget> &regions, const BackupStore::Save &save)
{
    if (!startAction(Action::Backup))
        return;
    m_backupSave = save;
    m_afterBackup = nullptr;
    m_current = &m_backup;
    if (!m_backup.start(regions, BusOperation::ReadSerials)) {
        m_current = nullptr;
        refuse(Action::Backup, QStringLiteral("there is no memory to read."), false);
    }
}

void MemoryAccess::startRestore(const QList<MemoryTarget> &regions, const QStringList &digits)
{
    if (!startAction(Action::Restore))
        return;
    if (!RestoreMemory::fits(regions, digits)) {
        refuse(Action::Restore,
               QStringLiteral("the backup's memory does not fit its regions; nothing was sent."),
               false);
        return;
    }
    const auto write = [this, regions, digits]() {
        m_current = &m_restore;
        m_restore.start(regions, digits);
    };
    if (backupWanted())
        backupThen(regions, BusOperation::SendSerials, write);
    else
        write();
}

void MemoryAccess::backupThen(const QList<MemoryTarget> &regions, BusOperation abortButton,
                              std::function<void()> write)
{
    const QString place = m_backupStore.checkPlace ? m_backupStore.checkPlace() : QString();
    if (!place.isEmpty()) {
        m_context.log.append(QStringLiteral("> ERROR: The backup cannot be saved: ") + place);
        refuse(m_action,
               QStringLiteral("the backup before writing cannot be saved (%1); nothing was sent. "
                              "Choose a backup folder that can be written, or switch \"Back up "
                              "before writing\" off.")
                   .arg(place),
               false);
        return;
    }
    m_backupSave = m_backupStore.save;
    m_afterBackup = std::move(write);
    m_current = &m_backup;
    if (!m_backup.start(regions, abortButton)) {
        m_current = nullptr;
        m_afterBackup = nullptr;
        refuse(m_action, QStringLiteral("there is no memory to back up; nothing was sent."), false);
    }
}

void MemoryAccess::backupEnded(const OperationEnd &end)
{
    const QString name = actionName(m_action);
    const std::function<void()> write = std::move(m_afterBackup);
    m_afterBackup = nullptr;
    if (!end.ok) {
        finish(ActionResult::failed(end.outcome, m_action == Action::Backup
                                                     ? name + QStringLiteral(": ") + end.failure
                                                     : name + QStringLiteral(": the backup read "
                                                                             "before writing "
                                                                             "failed: ") +
                                                           end.failure));
        return;
    }
    QString error;
    const QString file =
        m_backupSave ? m_backupSave(m_backup.targets(), m_backup.digits(), error) : QString();
    if (file.isEmpty()) {
        m_context.log.append(QStringLiteral("> ERROR: The backup could not be saved: ") + error);
        finish(ActionResult::failed(
            ActionResult::Outcome::Refused,
            name + QStringLiteral(": the backup could not be saved (%1); nothing was %2.")
                       .arg(error, m_action == Action::Backup ? QStringLiteral("kept")
                                                              : QStringLiteral("written"))));
        return;
    }
    m_context.log.append(QStringLiteral("> Backup saved: ") + QDir::toNativeSeparators(file));
    if (m_action == Action::Backup || !write) {
        QList<qint32> serials;
        for (const MemoryTarget &t : m_backup.targets()) {
            if (!serials.contains(t.serial))
                serials.append(t.serial);
        }
        finish(ActionResult::ok(QStringLiteral("Backup, %1 saved to %2.")
                                    .arg(doorStations(int(serials.size())),
                                         QDir::toNativeSeparators(file))));
        return;
    }
    m_current = nullptr;
    write();
}

void MemoryAccess::restoreEnded(const OperationEnd &end, bool verify)
{
    // The read-back always follows: a restore must show it holds.
    if (end.ok && !verify && verifyAfter(m_restore, true))
        return;
    for (int i = 0; i < m_restore.targets().size(); ++i) {
        const MemoryTarget &t = m_restore.targets().at(i);
        if (t.paramBlock)
            m_knownParamBlock = end.ok ? m_restore.written().value(i).left(16) : QString();
    }
    if (!end.ok) {
        finish(ActionResult::failed(end.outcome, QStringLiteral("Restore: ") + end.failure));
        return;
    }
    if (!verify) {
        finish(ActionResult::failed(ActionResult::Outcome::BusFailed,
                                    QStringLiteral("Restore: written, but not read back to "
                                                   "compare. Restore again.")));
        return;
    }
    QList<qint32> serials;
    for (const MemoryTarget &t : m_restore.targets()) {
        if (!serials.contains(t.serial))
            serials.append(t.serial);
    }
    // A restore writes memory only; the tables still hold the list the
    // technician worked on, and they must not be mistaken for the door stations'.
    m_context.log.append(QStringLiteral("> The phone table still shows what it held before the "
                                        "restore; Read serials shows what the door stations hold "
                                        "now."));
    finish(ActionResult::ok(QStringLiteral("Restore, %1 written back and verified.")
                                .arg(doorStations(int(serials.size())))));
}

bool MemoryAccess::initMemoryChecks()
{
    // The tables as Init memory will leave them, checked as its Send serials
    // will check them: nothing may be written when that would be refused.
    const DeviceTable &from = m_context.tables.tblDeviceSerials();
    const int currentRow = from.currentPosition();
    InstallationTables planned(m_dialogs);
    planned.setClearPhoneTblOption([]() { return false; });
    planned.setShowWarnings([]() { return false; });
    DeviceTable &to = planned.tblDeviceSerials();
    for (int row = 0; row < from.recordCount(); ++row) {
        const qint32 serial = from.valueAt(row, DeviceTable::SerialNo).toInt();
        to.appendFoundDevice(serial, from.valueAt(row, DeviceTable::DeviceType).toInt(),
                             from.valueAt(row, DeviceTable::DeviceOrder).toInt());
        if (!to.locate(DeviceTable::SerialNo, serial))
            return false;
        for (int field : {int(DeviceTable::SeriesTypeStr), int(DeviceTable::DeviceActive),
                          int(DeviceTable::IsVideoMain)})
            SetFieldValue(to, field, from.valueAt(row, field));
        SetFieldValue(to, DeviceTable::DeviceKeyNo,
                      row == currentRow ? QVariant(4) : from.valueAt(row, DeviceTable::DeviceKeyNo));
    }
    for (qint32 id = 1; id <= 4; ++id)
        planned.tblPhoneSerials().appendRow(id, 100 + id, std::nullopt);
    qint32 total = 0;
    if (planned.CheckDataError(total))
        return false;
    const QString refusal = MissingLayoutMessage(to);
    if (!refusal.isEmpty()) {
        m_dialogs.error(refusal);
        return false;
    }
    return true;
}

bool MemoryAccess::verifyAfter(MemoryWriter &writer, bool withAbort)
{
    m_verifyingParams = !withAbort;
    m_current = &m_verify;
    if (m_verify.start(writer.targets(), writer.written(), withAbort,
                       m_action == Action::Restore ? QStringLiteral("restore again")
                                                   : QStringLiteral("send again")))
        return true;
    m_current = &writer;
    return false;
}

void MemoryAccess::onEnded(MemoryOperation &operation, const OperationEnd &end)
{
    emit operationFinished(operation.kind(), end.ok);
    const QString name = actionName(m_action);
    if (operation.kind() == BusOperation::Verify)
        m_verifyRan = true;
    switch (operation.kind()) {
    case BusOperation::Backup:
        backupEnded(end);
        return;
    case BusOperation::Restore:
        restoreEnded(end, false);
        return;
    case BusOperation::ReadSerials:
        finish(end.ok ? ActionResult::ok(QStringLiteral("Read serials, %1 buttons read from %2.")
                                             .arg(m_readSerials.buttons())
                                             .arg(doorStations(int(operation.targets().size()))))
                      : ActionResult::failed(end.outcome, name + QStringLiteral(": ") + end.failure));
        return;
    case BusOperation::ReadParams:
        finish(end.ok ? ActionResult::ok(QStringLiteral("Parameters, the parameter block of door "
                                                        "station %1 read.")
                                             .arg(m_paramRead.serial()))
                      : ActionResult::failed(end.outcome, name + QStringLiteral(": ") + end.failure));
        if (end.ok) {
            m_knownParamBlock = state().ParamImage;
            // Shown once the reply handler has returned, so that the modal
            // dialog does not hold the port's next line inside this one.
            m_clock.callAfter(0, [this]() {
                if (m_fillParams && m_fillParams() && m_showParams)
                    m_showParams();
            });
        }
        return;
    case BusOperation::SendSerials:
        writeEnded(false, end, false);
        return;
    case BusOperation::WriteParams:
        writeEnded(true, end, false);
        return;
    case BusOperation::Verify:
        if (m_action == Action::Restore)
            restoreEnded(end, true);
        else
            writeEnded(m_verifyingParams, end, true);
        return;
    default:
        return;
    }
}

void MemoryAccess::writeEnded(bool params, const OperationEnd &end, bool verify)
{
    if (end.ok && !verify && m_verifyOn && m_verifyOn() &&
        verifyAfter(params ? static_cast<MemoryWriter &>(m_paramWrite)
                           : static_cast<MemoryWriter &>(m_sendSerials),
                    !params))
        return;
    m_verified = verify && end.ok;
    const QString name = actionName(m_action);
    const QString verified = m_verified ? QStringLiteral(" and verified.") : QStringLiteral(".");
    if (params) {
        // A block that did not hold (or was not compared and failed) is not known.
        m_knownParamBlock = end.ok ? m_paramWrite.written().value(0) : QString();
        EngineState &s = state();
        const bool init = s.InitMemoryMode;
        s.InitMemoryMode = false;
        if (!init) {
            finish(end.ok ? ActionResult::ok(QStringLiteral("Send parameters, the parameter block "
                                                            "of door station %1 written")
                                                 .arg(m_paramWrite.serial()) +
                                             verified)
                          : ActionResult::failed(end.outcome,
                                                 name + QStringLiteral(": ") + end.failure));
            return;
        }
        if (end.ok) {
            // The default block holds: its four test phones follow.
            m_current = &m_sendSerials;
            if (m_sendSerials.start(false))
                return;
        }
        m_context.log.append(
            QStringLiteral("> Init memory did not complete; Send serials is not started."));
        finish(end.ok ? ActionResult::failed(ActionResult::Outcome::Refused,
                                             name + QStringLiteral(": the parameters were written, "
                                                                   "but the test phones could not "
                                                                   "be sent (see the message)."))
                      : ActionResult::failed(end.outcome, name + QStringLiteral(": ") + end.failure));
        return;
    }
    if (!end.ok) {
        finish(ActionResult::failed(end.outcome, name + QStringLiteral(": ") + end.failure));
        return;
    }
    if (m_action == Action::InitMemory) {
        finish(ActionResult::ok(QStringLiteral("Init memory, the default parameters and the test "
                                               "phones 101 to 104 written to door station %1")
                                    .arg(m_paramWrite.serial()) +
                                verified));
        return;
    }
    finish(ActionResult::ok(QStringLiteral("Send serials, %1 buttons on %2 written")
                                .arg(m_sendSerials.buttons())
                                .arg(doorStations(int(m_sendSerials.targets().size()))) +
                            verified));
}
