#include "engine/memoryoperation.h"

#include "engine/busengine.h"
#include "common/dialogs.h"
#include "buslink/frames.h"
#include "tables/installationtables.h"
#include "common/operationlog.h"
#include "engine/operationstatus.h"
#include "memimage/phoneserialcodec.h"
#include "buslink/seriallink.h"
#include "tables/seriestype.h"

#include <QStringList>

namespace {

// Read addresses of the phone-serial tables and the parameter block.
constexpr quint32 MainSerialsFirst = 0x8408;
constexpr quint32 KorvelMainLast = 0x847C;
constexpr quint32 PentryMainLast = 0x8424;
constexpr quint32 ExtSerialsFirst = 0x8400;
constexpr quint32 ExtSerialsLast = 0x8498;
constexpr quint32 ParamsFirst = 0x8400;
constexpr quint32 ParamsLast = 0x8404;
// Write commands address the same bytes 0x200 lower, two bytes at a time.
constexpr quint32 WriteOffset = 0x200;

MemoryTarget makeTarget(qint32 serial, int deviceType, int seriesCode, quint32 firstRead,
                        quint32 lastRead)
{
    MemoryTarget t;
    t.serial = serial;
    t.deviceType = deviceType;
    t.seriesCode = seriesCode;
    t.firstRead = firstRead;
    t.lastRead = lastRead;
    t.firstWrite = firstRead - WriteOffset;
    // The last read fetches four bytes; the last write stores the last two.
    t.lastWrite = lastRead + 2 - WriteOffset;
    return t;
}

} // namespace

std::optional<MemoryTarget> PhoneSerialTarget(qint32 serial, int deviceType, int seriesCode)
{
    if (deviceType == 1)
        return makeTarget(serial, 1, seriesCode, ExtSerialsFirst, ExtSerialsLast);
    if (deviceType != 0)
        return std::nullopt;
    if (seriesCode == 1)
        return makeTarget(serial, 0, seriesCode, MainSerialsFirst, KorvelMainLast);
    if (seriesCode == 2)
        return makeTarget(serial, 0, seriesCode, MainSerialsFirst, PentryMainLast);
    return std::nullopt;
}

MemoryTarget ParamBlockTarget(qint32 serial)
{
    MemoryTarget t = makeTarget(serial, 0, 0, ParamsFirst, ParamsLast);
    t.paramBlock = true;
    return t;
}

MemoryTarget RegionTarget(qint32 serial, int deviceType, quint32 firstRead, int bytes)
{
    MemoryTarget t = makeTarget(serial, deviceType, 0, firstRead, firstRead + quint32(bytes) - 4);
    t.paramBlock = deviceType == 0 && firstRead == ParamsFirst && bytes == 8;
    return t;
}

QList<MemoryTarget> ActivePhoneSerialTargets(DeviceTable &devices)
{
    QList<MemoryTarget> targets;
    const MemTable::Bookmark here = devices.bookmark();
    const bool filtered = devices.isFiltered();
    devices.setFiltered(true);
    for (devices.first(); !devices.eof(); devices.next()) {
        const std::optional<MemoryTarget> t =
            PhoneSerialTarget(devices.intValue(DeviceTable::SerialNo).value_or(0),
                              devices.intValue(DeviceTable::DeviceType).value_or(-1),
                              devices.seriesCode());
        if (!t)
            continue;
        targets.append(*t);
        targets.last().row = devices.bookmark();
    }
    devices.setFiltered(filtered);
    devices.gotoBookmark(here);
    return targets;
}

MemoryOperation::MemoryOperation(MemoryContext &context, BusOperation kind)
    : m_ctx(context), m_kind(kind)
{
}

MemoryOperation::~MemoryOperation() = default;

EngineState &MemoryOperation::es()
{
    return m_ctx.engine.state();
}

void MemoryOperation::dataLine(int, const QString &)
{
    // A reply to a read this operation never sends.
    surplusLine();
}

void MemoryOperation::begin(int progressMaximum)
{
    m_running = true;
    m_waitingForAbort = false;
    m_portUnusable = false;
    m_index = 0;
    EngineState &s = es();
    s.ActiveOperation = m_kind;
    s.AbortRequested = false;
    s.RetryCount = 0;
    s.LastPartRequested = false;
    m_ctx.status.setProgressPosition(0);
    m_ctx.status.setProgressMaximum(progressMaximum);
    m_ctx.status.elapsed(OperationStatus::Elapsed::Reset);
    m_ctx.status.elapsed(OperationStatus::Elapsed::Start);
    gotoTarget();
    UpdateBtnState();
}

void MemoryOperation::end(const OperationEnd &how)
{
    EngineState &s = es();
    stopSupervision();
    stopStepTimers();
    m_ctx.engine.TReset.stop();
    m_ctx.engine.cancelQuiet();
    m_ctx.engine.forgetReply();
    s.BusStep = Step::Idle;
    if (s.ActiveOperation == m_kind)
        s.ActiveOperation = BusOperation::None;
    // Nothing is in work any more before the bar goes back to 0.
    m_ctx.status.clearWork();
    m_ctx.status.setProgressPosition(0);
    if (m_ctx.status.elapsedRunning())
        m_ctx.status.elapsed(OperationStatus::Elapsed::Stop);
    restoreDeviceTable();
    m_running = false;
    m_waitingForAbort = false;
    UpdateBtnState();
    if (ended)
        ended(how);
}

bool MemoryOperation::haltForAbort()
{
    EngineState &s = es();
    if (!m_running || s.AbortRequested)
        return false;
    s.AbortRequested = true;
    s.ActiveOperation = BusOperation::None;
    stopStepTimers();
    stopSupervision();
    m_waitingForAbort = false;
    stoppedEarly();
    if (m_ctx.status.elapsedRunning())
        m_ctx.status.elapsed(OperationStatus::Elapsed::Stop);
    // Nothing is in work any more before the bar goes back to 0.
    m_ctx.status.clearWork();
    m_ctx.status.setProgressPosition(0);
    restoreDeviceTable();
    UpdateBtnState();
    return true;
}

void MemoryOperation::supervisionTick()
{
    EngineTimer &timer = m_ctx.engine.TMemTimeOut;
    timer.stop();
    if (!m_running)
        return;
    const qint64 quiet = m_ctx.clock.nowMs() - m_lastActivityMs;
    if (quiet < m_supervisionMs) {
        timer.setInterval(int(m_supervisionMs - quiet));
        timer.start();
        return;
    }
    m_ctx.log.append(QStringLiteral(">> Request timed out!"));
    supervisionExpired();
}

void MemoryOperation::armSupervision(const EngineTimer &stepTimer)
{
    // Only the moment is noted: a timer restarted at every step would cost
    // each step a timer of its own.
    m_supervisionMs = qMax(3000, 10 * stepTimer.interval());
    m_lastActivityMs = m_ctx.clock.nowMs();
    EngineTimer &timer = m_ctx.engine.TMemTimeOut;
    if (!timer.enabled()) {
        timer.setInterval(m_supervisionMs);
        timer.start();
    }
}

void MemoryOperation::stopSupervision()
{
    m_ctx.engine.TMemTimeOut.stop();
}

void MemoryOperation::stopStepTimers()
{
    BusEngine &e = m_ctx.engine;
    for (EngineTimer *timer : {&e.TSelMemReadDevice, &e.TSelMemWriteDevice, &e.TReadSerials,
                               &e.TReadSerialsExt, &e.TReadParams, &e.TWriteSerials,
                               &e.TWriteSerialsExt, &e.TWriteParams})
        timer->stop();
}

void MemoryOperation::initBus(int step, const EngineTimer &supervisionTimer)
{
    EngineState &s = es();
    s.BusStep = step;
    s.InitCode = target().deviceType == 0 ? Frame::InitMain : Frame::InitExt;
    m_ctx.engine.InitQBXBUS(m_ctx.port);
    if (m_running && s.ReplyPending)
        armSupervision(supervisionTimer);
}

bool MemoryOperation::sendSelect(const EngineTimer &supervisionTimer)
{
    m_ctx.log.append(QStringLiteral("> Selecting device for mem access, Page 0..."));
    m_ctx.engine.awaitReply(true);
    if (!sent(SendFrame(m_ctx.log, m_ctx.port, SelMemAccessFrame(quint32(target().serial)))))
        return false;
    armSupervision(supervisionTimer);
    return true;
}

bool MemoryOperation::sent(bool ok)
{
    if (!ok) {
        m_ctx.engine.forgetReply();
        portUnusable();
    }
    return ok;
}

bool MemoryOperation::waitForAbort(const QString &error, const QString &advice)
{
    stopSupervision();
    if (!hasAbortButton())
        return false;
    m_waitingForAbort = true;
    m_ctx.log.append(QStringLiteral("> ERROR: ") + error + QStringLiteral(" Press Abort, then ") +
                     advice);
    UpdateBtnState();
    return true;
}

bool MemoryOperation::planActiveDevices(bool write)
{
    m_targets.clear();
    DeviceTable &devices = m_ctx.tables.tblDeviceSerials();
    const MemTable::Bookmark here = devices.bookmark();
    const bool filtered = devices.isFiltered();
    devices.setFiltered(true);
    QString refusal;
    for (devices.first(); !devices.eof(); devices.next()) {
        const qint32 serial = devices.intValue(DeviceTable::SerialNo).value_or(0);
        const int type = devices.intValue(DeviceTable::DeviceType).value_or(-1);
        const std::optional<MemoryTarget> t = PhoneSerialTarget(serial, type, devices.seriesCode());
        if (!t) {
            refusal = QStringLiteral("Device %1 (%2, %3) has no known memory layout!\r\n")
                          .arg(serial)
                          .arg(DeviceTypeText(type), devices.textValue(DeviceTable::SeriesTypeStr)) +
                      (write ? QStringLiteral("Serials can not be sent.")
                             : QStringLiteral("Serials can not be read."));
            break;
        }
        MemoryTarget target = *t;
        target.row = devices.bookmark();
        m_targets.append(target);
    }
    if (write && refusal.isEmpty())
        refusal = MissingLayoutMessage(devices);
    devices.setFiltered(filtered);
    devices.gotoBookmark(here);
    if (refusal.isEmpty() && !m_targets.isEmpty())
        return true;
    m_targets.clear();
    if (!refusal.isEmpty())
        m_ctx.dialogs.error(refusal);
    return false;
}

void MemoryOperation::restrictDeviceTable()
{
    DeviceTable &devices = m_ctx.tables.tblDeviceSerials();
    es().DeviceBookmark = devices.bookmark();
    devices.setFiltered(true);
    m_restricted = true;
}

void MemoryOperation::restoreDeviceTable()
{
    if (!m_restricted)
        return;
    m_restricted = false;
    DeviceTable &devices = m_ctx.tables.tblDeviceSerials();
    devices.gotoBookmark(es().DeviceBookmark);
    devices.setFiltered(false);
    devices.gotoBookmark(es().DeviceBookmark);
}

void MemoryOperation::gotoTarget()
{
    // The grid follows the door station in work.
    if (hasTarget())
        m_ctx.tables.tblDeviceSerials().gotoBookmark(target().row);
    m_ctx.status.setTargetIndex(m_index);
}

void MemoryOperation::planWork(bool write, int msPerCommand, int msPerTarget)
{
    QList<OperationStatus::PlannedTarget> plan;
    for (const MemoryTarget &t : std::as_const(m_targets))
        plan.append({t.serial, t.deviceType, write ? t.writeCommands() : t.readCommands()});
    m_ctx.status.plan(m_kind, plan, msPerCommand, msPerTarget);
}

void MemoryOperation::UpdateBtnState()
{
    emit m_ctx.engine.buttonStatesChanged();
}

QString MemoryOperation::capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}

QString MemoryOperation::serialList(const QList<qint32> &serials)
{
    QStringList texts;
    for (qint32 serial : serials)
        texts << QString::number(serial);
    return texts.join(QStringLiteral(", "));
}
