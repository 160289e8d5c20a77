#include "engine/devicesearch.h"

#include "engine/busengine.h"
#include "buslink/frames.h"
#include "common/hexutil.h"
#include "tables/installationtables.h"
#include "buslink/interfacescan.h"
#include "common/operationlog.h"
#include "buslink/seriallink.h"
#include "tables/seriestype.h"

namespace {

// A hexadecimal field of a payload (positions from 1), or nothing when the
// payload is too short or the field is not hexadecimal.
std::optional<qint32> hexField(const QString &payload, int from, int length)
{
    if (payload.size() < from - 1 + length)
        return std::nullopt;
    bool ok = false;
    const qint32 value = HexToInt(payload.mid(from - 1, length), &ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

const QString FindDevices = QStringLiteral("Find devices");

} // namespace

DeviceSearch::DeviceSearch(BusEngine &engine) : m_engine(engine)
{
    engine.TSearchArvo.setHandler([this]() { TSearchArvoTimer(); });
    engine.TSearchKennung.setHandler([this]() { TSearchKennungTimer(); });
    engine.TSearchExt.setHandler([this]() { TSearchExtTimer(); });
    engine.TTimeOutSend.setHandler([this]() { TTimeOutSendTimer(); });
    engine.TSeriesTypeTimeOut.setHandler([this]() { TSeriesTypeTimeOutTimer(); });
}

bool DeviceSearch::mainStage() const
{
    return m_engine.m_state.InitCode == Frame::InitMain;
}

void DeviceSearch::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit m_engine.searchRunningChanged(running);
}

bool DeviceSearch::send(const QByteArray &frame)
{
    if (SendFrame(m_engine.m_log, m_engine.m_port, frame))
        return true;
    // Nothing went out, so no reply will come: no timer may keep the
    // sequence waiting for one.
    m_engine.forgetReply();
    portRefused();
    return false;
}

void DeviceSearch::btnFindMAINClick()
{
    if (m_running || m_entered)
        return;
    OperationLog &log = m_engine.m_log;
    if (!m_engine.idle()) {
        // A reset or a drain still holds the bus: its lines would be taken
        // for the search's.
        m_engine.finishAction(ActionResult::failed(
            ActionResult::Outcome::Refused,
            FindDevices + QStringLiteral(": another operation still holds the bus; wait for it "
                                         "to end.")));
        return;
    }
    const PortChoice choice = m_engine.m_portSource ? m_engine.m_portSource() : PortChoice();
    int number = 0;
    if (!ChosenPortNumber(choice, log, number)) {
        m_engine.finishAction(ActionResult::failed(
            ActionResult::Outcome::Refused,
            FindDevices + (choice.offline
                               ? QStringLiteral(": offline mode; choose a COM port first.")
                               : QStringLiteral(": no COM port chosen; choose one first."))));
        return;
    }
    m_engine.beginAction(FindDevices);
    SerialLink &port = m_engine.m_port;
    // Reopening the port processes events: a second click then must not
    // start a second search.
    m_entered = true;
    const bool opened = (!port.isOpen() || port.portNumber() == number || port.close()) &&
                        OpenDPXPort(port, number, log, m_engine.m_clock);
    m_entered = false;
    if (!opened) {
        m_engine.finishAction(ActionResult::failed(
            ActionResult::Outcome::NotFound,
            FindDevices + QStringLiteral(": port COM%1 could not be opened. Check that no other "
                                         "program uses it, then scan the port again.")
                              .arg(number)));
        return;
    }

    EngineState &s = m_engine.m_state;
    s.BusStep = Step::InitSearch;
    s.FoundCount = 0;
    s.InitCode = Frame::InitMain;
    s.ActiveOperation = BusOperation::FindDevices;
    s.LastSerial.clear();
    m_portNumber = number;
    m_initRefused = false;
    m_queue.clear();
    m_again.clear();
    m_pending.reset();
    m_unanswered.clear();
    m_engine.m_reports.clear();
    if (m_engine.m_searchStarted)
        m_engine.m_searchStarted();
    m_engine.m_tables.tblDeviceSerials().clear();
    setRunning(true);
    emit m_engine.searchStep(true, 0);
    emit m_engine.buttonStatesChanged();
    m_engine.InitQBXBUS(port);
}

void DeviceSearch::acknowledgement(int step, bool positive, const QString &payload)
{
    OperationLog &log = m_engine.m_log;
    if (step == Step::InitSearch) {
        m_initRefused = !positive;
        if (positive) {
            log.append(QStringLiteral("> Response to InitQBXBUS OK!"));
            m_engine.TSearchArvo.start();
        } else {
            log.append(QStringLiteral("> Response to InitQBXBUS Failed!"));
        }
        return;
    }
    // A door station that speaks before the box's "1" stands in for it.
    if (positive || IsAnnouncement(payload))
        log.append(QStringLiteral("> Response to SearchDevice OK!"));
    else
        log.append(QStringLiteral("> Response to SearchDevice Failed!"));
}

void DeviceSearch::surplusLine()
{
    EngineState &s = m_engine.m_state;
    if (s.BusStep == Step::InitSearch && m_initRefused && m_engine.TTimeOutSend.enabled()) {
        // The refusal may have been a telegram and this line the box's "1".
        m_initRefused = false;
        m_engine.InitQBXBUS(m_engine.m_port);
        return;
    }
    if (m_pending) {
        // The reply held may have been another line, and this one its answer.
        const Asked asked = m_pending->asked;
        m_pending.reset();
        m_engine.m_log.append(
            QStringLiteral("> Door station %1: its type reply is in doubt.").arg(asked.serial));
        notAnswered(asked);
    }
}

void DeviceSearch::portRefused()
{
    if (!m_running)
        return;
    fail(QStringLiteral("the bus port COM%1 could not be used. Check the cable, scan the port "
                        "and search again.")
             .arg(m_portNumber));
}

void DeviceSearch::portFailed()
{
    if (!m_running)
        return;
    fail(QStringLiteral("the bus port COM%1 was lost. Reconnect the cable, scan the port and "
                        "search again.")
             .arg(m_portNumber));
}

void DeviceSearch::fail(const QString &why)
{
    BusEngine &e = m_engine;
    e.TSearchArvo.stop();
    e.TSearchKennung.stop();
    e.TSearchExt.stop();
    e.TTimeOutSend.stop();
    e.TSeriesTypeTimeOut.stop();
    e.forgetReply();
    m_pending.reset();
    e.m_state.BusStep = Step::Idle;
    if (e.m_state.ActiveOperation == BusOperation::FindDevices)
        e.m_state.ActiveOperation = BusOperation::None;
    setRunning(false);
    emit e.buttonStatesChanged();
    if (e.m_searchEnded)
        e.m_searchEnded();
    e.finishAction(
        ActionResult::failed(ActionResult::Outcome::BusFailed, FindDevices + QStringLiteral(": ") + why));
}

void DeviceSearch::TSearchArvoTimer()
{
    EngineState &s = m_engine.m_state;
    s.BusStep = Step::Search;
    m_engine.TSearchArvo.stop();
    emit m_engine.searchStep(mainStage(), 0);
    if (s.InitCode == Frame::InitMain) {
        m_engine.m_log.append(QStringLiteral("> Searching MAIN device on QBX:BUS..."));
        m_engine.awaitReply(true);
    } else {
        // In the EXT stage no acknowledgement comes: every line counts as a
        // possible announcement.
        m_engine.m_log.append(QStringLiteral("> Searching EXT device on QBX:BUS..."));
        m_engine.forgetReply();
    }
    send(SearchDeviceFrame());
}

void DeviceSearch::announcement(const QString &payload)
{
    EngineState &s = m_engine.m_state;
    OperationLog &log = m_engine.m_log;
    if (!IsAnnouncement(payload)) {
        if (payload != QLatin1String("1"))
            log.append(QStringLiteral("> ") + payload);
        return;
    }
    bool ok = false;
    const QString serial = HexToDecimalText(payload.mid(1, 5), &ok);
    if (!ok) {
        log.append(QStringLiteral("> Invalid reply: ") + payload);
        return;
    }
    if (serial == s.LastSerial)
        return;
    s.LastSerial = serial;
    DeviceTable &devices = m_engine.m_tables.tblDeviceSerials();
    const qint32 serialNo = serial.toInt();
    if (devices.lookup(DeviceTable::SerialNo, serialNo, DeviceTable::SerialNo).has_value())
        return;
    log.append(QStringLiteral("> Door station, serial number: ") + serial + QLatin1Char(';'));
    devices.appendFoundDevice(serialNo, qint32(s.InitCode - Frame::InitMain), s.FoundCount);
    ++s.FoundCount;
    emit m_engine.buttonStatesChanged();
}

void DeviceSearch::TTimeOutSendTimer()
{
    BusEngine &e = m_engine;
    e.TTimeOutSend.stop();
    EngineState &s = e.m_state;
    if (s.ActiveOperation != BusOperation::FindDevices)
        return;
    if (!e.m_log.lastLine().startsWith(QLatin1String("> Door station")))
        e.m_log.append(QStringLiteral(">> Request timed out!"));
    m_initRefused = false;

    // The stage's door stations in table order, asked one after another.
    DeviceTable &devices = e.m_tables.tblDeviceSerials();
    const int type = mainStage() ? 0 : 1;
    m_queue.clear();
    m_next = 0;
    m_again.clear();
    m_secondRound = false;
    if (devices.locate(DeviceTable::DeviceType, type)) {
        for (; !devices.eof(); devices.next())
            m_queue.append({devices.bookmark(), devices.intValue(DeviceTable::SerialNo).value_or(0)});
        devices.gotoBookmark(m_queue.first().row);
    }

    if (mainStage()) {
        if (!m_queue.isEmpty()) {
            e.m_log.append(QStringLiteral("> Requesting MAIN series type..."));
            e.TSearchKennung.start();
        } else {
            e.TSearchExt.start();
        }
        return;
    }
    if (!m_queue.isEmpty()) {
        e.m_log.append(QStringLiteral("> Requesting EXT series type..."));
        e.TSearchKennung.start();
    }
    s.BusStep = Step::Idle;
    s.ActiveOperation = BusOperation::None;
    emit e.buttonStatesChanged();
    if (m_queue.isEmpty())
        finish();
}

void DeviceSearch::TSearchKennungTimer()
{
    BusEngine &e = m_engine;
    e.TSearchKennung.stop();
    applyPendingReply();
    if (m_next >= m_queue.size() && !m_secondRound && !m_again.isEmpty()) {
        // Once more for those that did not answer, the line drained.
        m_secondRound = true;
        m_queue = m_again;
        m_again.clear();
        m_next = 0;
    }
    if (m_next >= m_queue.size()) {
        endStage();
        return;
    }
    DeviceTable &devices = e.m_tables.tblDeviceSerials();
    m_asked = m_queue.at(m_next++);
    if (!devices.gotoBookmark(m_asked.row)) {
        // The table was emptied under the search: nothing left to ask.
        fail(QStringLiteral("the device table was changed during the search; search again."));
        return;
    }
    e.m_state.BusStep = Step::SeriesType;
    emit e.searchStep(mainStage(), m_asked.serial);
    e.m_log.append(QStringLiteral("> Checking series type %1;").arg(m_asked.serial));
    e.awaitReply(false);
    if (!send(CheckSeriesTypeFrame(quint32(m_asked.serial))))
        return;
    e.TSeriesTypeTimeOut.setInterval(qMax(3000, 10 * e.TSearchKennung.interval()));
    e.TSeriesTypeTimeOut.stop();
    e.TSeriesTypeTimeOut.start();
}

void DeviceSearch::typeReply(const QString &payload)
{
    BusEngine &e = m_engine;
    e.TSeriesTypeTimeOut.stop();
    const std::optional<qint32> type = hexField(payload, 2, 3);
    std::optional<qint32> version;
    // The version is read only where it decides something.
    const bool usable = type && (!SeriesNeedsVersion(*type, mainStage()) ||
                                 (version = hexField(payload, 6, 3)).has_value());
    if (!usable) {
        e.m_log.append(QStringLiteral("> Invalid reply: ") + payload);
        notAnswered(m_asked);
        afterQuery();
        return;
    }
    e.m_log.append(QStringLiteral("> Received device type&ver: ") + payload);
    // Kept as reported, also where the version decides nothing.
    const QString versionText = hexField(payload, 6, 3) ? payload.mid(5, 3).toUpper() : QString();
    m_pending = PendingReply{m_asked, DecideSeries(*type, version, mainStage()),
                             payload.mid(1, 3).toUpper(), versionText};
    afterQuery();
}

void DeviceSearch::applyPendingReply()
{
    if (!m_pending)
        return;
    const PendingReply reply = *m_pending;
    m_pending.reset();
    DeviceTable &devices = m_engine.m_tables.tblDeviceSerials();
    if (!devices.gotoBookmark(reply.asked.row))
        return;
    m_engine.m_reports.insert(reply.asked.serial, {reply.type, reply.version});
    if (!reply.decision.series.isEmpty())
        SetFieldValue(devices, DeviceTable::SeriesTypeStr, reply.decision.series);
    if (reply.decision.video)
        SetFieldValue(devices, DeviceTable::IsVideoMain, true);
}

void DeviceSearch::notAnswered(const Asked &asked)
{
    if (!m_secondRound) {
        m_again.append(asked);
        return;
    }
    m_unanswered.append(asked.serial);
    m_engine.m_log.append(
        QStringLiteral("> Door station %1 did not tell its type; its series stays as it is.")
            .arg(asked.serial));
}

void DeviceSearch::afterQuery()
{
    BusEngine &e = m_engine;
    const bool more =
        m_next < m_queue.size() || (!m_secondRound && !m_again.isEmpty());
    // The pause before the next step is the guard in which a surplus line
    // would show the reply held to be another line.
    if (!more && mainStage())
        e.TSearchExt.start();
    else
        e.TSearchKennung.start();
}

void DeviceSearch::TSeriesTypeTimeOutTimer()
{
    BusEngine &e = m_engine;
    e.TSeriesTypeTimeOut.stop();
    if (!e.m_state.ReplyPending || e.m_state.BusStep != Step::SeriesType)
        return;
    e.m_log.append(QStringLiteral(">> Request timed out!"));
    notAnswered(m_asked);
    // A late reply must not land on the next door station.
    e.waitQuiet(e.TSearchKennung.interval(), [this]() { afterQuery(); });
}

void DeviceSearch::endStage()
{
    if (mainStage())
        m_engine.TSearchExt.start();
    else
        finish();
}

void DeviceSearch::TSearchExtTimer()
{
    BusEngine &e = m_engine;
    e.TSearchExt.stop();
    applyPendingReply();
    if (!m_secondRound && !m_again.isEmpty()) {
        // The MAIN stage's second round comes before the EXT stage.
        e.TSearchKennung.start();
        return;
    }
    e.m_state.BusStep = Step::InitSearch;
    e.m_state.InitCode = Frame::InitExt;
    emit e.searchStep(false, 0);
    m_queue.clear();
    m_next = 0;
    m_again.clear();
    m_secondRound = false;
    e.InitQBXBUS(e.m_port);
}

void DeviceSearch::finish()
{
    BusEngine &e = m_engine;
    e.m_state.BusStep = Step::Idle;
    if (e.m_state.ActiveOperation == BusOperation::FindDevices)
        e.m_state.ActiveOperation = BusOperation::None;
    setRunning(false);
    emit e.buttonStatesChanged();
    if (e.m_searchEnded)
        e.m_searchEnded();

    const DeviceTable &devices = e.m_tables.tblDeviceSerials();
    if (devices.recordCount() == 0) {
        e.finishAction(ActionResult::failed(
            ActionResult::Outcome::NotFound,
            FindDevices + QStringLiteral(": no door station answered. Check the bus wiring and "
                                         "that the door stations are powered, then search again.")));
        return;
    }
    QStringList found;
    for (int row = 0; row < devices.recordCount(); ++row) {
        found << QStringLiteral("%1 %2 (%3)")
                     .arg(DeviceTypeText(devices.valueAt(row, DeviceTable::DeviceType).toInt()))
                     .arg(devices.valueAt(row, DeviceTable::SerialNo).toInt())
                     .arg(devices.valueAt(row, DeviceTable::SeriesTypeStr).toString());
    }
    QString text = FindDevices + QStringLiteral(", %1 door station%2 found: %3.")
                                     .arg(devices.recordCount())
                                     .arg(devices.recordCount() == 1 ? QString() : QStringLiteral("s"))
                                     .arg(found.join(QStringLiteral(", ")));
    if (!m_unanswered.isEmpty()) {
        QStringList serials;
        for (qint32 serial : std::as_const(m_unanswered))
            serials << QString::number(serial);
        text += QStringLiteral(" No type from %1: choose the series in the table.")
                    .arg(serials.join(QStringLiteral(", ")));
    }
    e.finishAction(ActionResult::ok(text));
}
