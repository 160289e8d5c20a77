#include "engine/busengine.h"

#include "engine/devicesearch.h"
#include "buslink/frames.h"
#include "common/operationlog.h"
#include "buslink/seriallink.h"

bool IsAnnouncement(const QString &payload)
{
    return payload.size() >= 7 && payload.at(0) == QLatin1Char('5') &&
           payload.at(6) == QLatin1Char('1');
}

BusEngine::BusEngine(OperationLog &log, EngineClock &clock, SerialLink &port,
                     InstallationTables &tables, QObject *parent)
    : QObject(parent), TSearchArvo(QStringLiteral("TSearchArvo"), clock, 300),
      TSearchKennung(QStringLiteral("TSearchKennung"), clock, 300),
      TSearchExt(QStringLiteral("TSearchExt"), clock, 500),
      TTimeOutSend(QStringLiteral("TTimeOutSend"), clock, 1250),
      TSeriesTypeTimeOut(QStringLiteral("TSeriesTypeTimeOut"), clock, 3000),
      TSelMemReadDevice(QStringLiteral("TSelMemReadDevice"), clock, 300),
      TSelMemWriteDevice(QStringLiteral("TSelMemWriteDevice"), clock, 300),
      TReset(QStringLiteral("TReset"), clock, 300),
      TReadSerials(QStringLiteral("TReadSerials"), clock, 300),
      TReadSerialsExt(QStringLiteral("TReadSerialsExt"), clock, 300),
      TReadParams(QStringLiteral("TReadParams"), clock, 300),
      TWriteSerials(QStringLiteral("TWriteSerials"), clock, 300),
      TWriteSerialsExt(QStringLiteral("TWriteSerialsExt"), clock, 300),
      TWriteParams(QStringLiteral("TWriteParams"), clock, 300),
      TMemTimeOut(QStringLiteral("TMemTimeOut"), clock, 3000),
      TQuiet(QStringLiteral("TQuiet"), clock, 600), m_log(log), m_clock(clock), m_port(port),
      m_tables(tables)
{
    m_search = std::make_unique<DeviceSearch>(*this);
    TQuiet.setHandler([this]() { TQuietTimer(); });
    connect(&m_port, &SerialLink::dataAvailable, this, &BusEngine::PortDataAvailable);
    connect(&m_port, &SerialLink::portFailed, this, [this]() {
        m_state.ReplyPending = m_state.AckPending = false;
        m_search->portFailed();
    });
}

BusEngine::~BusEngine() = default;

QList<EngineTimer *> BusEngine::timers()
{
    return {&TSearchArvo,       &TSearchKennung,     &TSearchExt,    &TTimeOutSend,
            &TSelMemReadDevice, &TSelMemWriteDevice, &TReset,        &TReadSerials,
            &TReadSerialsExt,   &TReadParams,        &TWriteSerials, &TWriteSerialsExt,
            &TWriteParams};
}

bool BusEngine::searchRunning() const
{
    return m_search->running();
}

bool BusEngine::idle() const
{
    return !m_search->running() && !m_quiet && m_state.ActiveOperation == BusOperation::None &&
           !TReset.enabled() && !(m_memoryBusy && m_memoryBusy());
}

void BusEngine::finishAction(const ActionResult &result)
{
    emit actionEnding();
    m_log.append(result.line());
    emit actionFinished(result);
}

void BusEngine::btnFindMAINClick()
{
    m_search->btnFindMAINClick();
}

void BusEngine::awaitReply(bool acknowledgement)
{
    m_state.ReplyPending = true;
    m_state.AckPending = acknowledgement;
}

void BusEngine::forgetReply()
{
    m_state.ReplyPending = false;
    m_state.AckPending = false;
}

void BusEngine::InitQBXBUS(SerialLink &aCiaCom)
{
    awaitReply(true);
    m_log.append(QStringLiteral("> Initializing QBX:BUS..."));
    const QByteArray frame = InitQBXBUSFrame(m_state.InitCode);
    m_log.append(SendingLine(frame, QDateTime::currentDateTime()));
    if (!aCiaCom.isAccessible()) {
        forgetReply();
        m_log.append(
            QStringLiteral("[ERROR] Port COM%1 is not accessible!").arg(aCiaCom.portNumber()));
        abortActiveOperation();
        return;
    }
    if (!aCiaCom.isOpen()) {
        forgetReply();
        m_log.append(QStringLiteral("[ERROR] Port COM%1 is closed!").arg(aCiaCom.portNumber()));
        abortActiveOperation();
        return;
    }
    if (!SendLoggedFrame(m_log, aCiaCom, frame)) {
        forgetReply();
        abortActiveOperation();
        return;
    }
    TTimeOutSend.setInterval(m_state.InitCode == Frame::InitMain ? 1250 : 1800);
    TTimeOutSend.start();
}

void BusEngine::abortActiveOperation()
{
    if (m_search->running()) {
        // A search has no Abort button: it simply stops here.
        m_search->portRefused();
        return;
    }
    if (m_abortHook && m_state.ActiveOperation != BusOperation::None)
        m_abortHook(m_state.ActiveOperation);
}

void BusEngine::waitQuiet(int stepIntervalMs, std::function<void()> then, Quiet kind)
{
    // Whatever was outstanding is given up: its reply, if it still comes,
    // is one more line to let pass.
    forgetReply();
    const int interval = qMax(1, stepIntervalMs);
    m_quiet = true;
    m_quietReports = kind == Quiet::Guard;
    m_quietFrom = m_clock.nowMs();
    m_quietGuard = 2 * interval;
    m_quietEnd = m_quietFrom + 10 * interval;
    m_quietThen = std::move(then);
    TQuiet.stop();
    TQuiet.setInterval(m_quietGuard);
    TQuiet.start();
    emit buttonStatesChanged();
}

void BusEngine::cancelQuiet()
{
    if (!m_quiet)
        return;
    m_quiet = false;
    m_quietThen = nullptr;
    TQuiet.stop();
    emit buttonStatesChanged();
}

void BusEngine::TQuietTimer()
{
    const qint64 now = m_clock.nowMs();
    const qint64 quietFor = now - qMax(m_quietFrom, m_lastLineMs);
    if (quietFor < m_quietGuard && now < m_quietEnd) {
        // Changing the interval restarts the timer.
        TQuiet.setInterval(int(qMin(m_quietGuard - quietFor, m_quietEnd - now)));
        return;
    }
    TQuiet.stop();
    m_quiet = false;
    std::function<void()> then = std::move(m_quietThen);
    m_quietThen = nullptr;
    if (then)
        then();
    emit buttonStatesChanged();
}

void BusEngine::PortDataAvailable()
{
    const QString payload = ReplyPayload(m_port.receiveLine());
    m_lastLineMs = m_clock.nowMs();
    EngineState &s = m_state;
    if (s.ReplyPending) {
        // The first line after a request is its reply, whatever it holds.
        // Cleared first, so that a handler may send the next request.
        s.ReplyPending = false;
        if (s.AckPending) {
            s.AckPending = false;
            handleAcknowledgement(payload);
        } else {
            handleReply(payload);
        }
        return;
    }
    if (!m_quiet && s.BusStep == Step::Search) {
        // The search window: every door station announces itself.
        m_search->announcement(payload);
        return;
    }
    if (!m_quiet && s.BusStep == Step::Idle && s.ActiveOperation == BusOperation::None) {
        if (m_telegram)
            m_telegram(s.BusStep, payload);
        return;
    }
    surplusLine(payload);
}

void BusEngine::surplusLine(const QString &payload)
{
    m_log.append(QStringLiteral("> Received: ") + payload);
    if (m_quiet && !m_quietReports)
        return;
    if (m_search->running())
        m_search->surplusLine();
    else if (m_memorySurplus)
        m_memorySurplus();
}

void BusEngine::handleAcknowledgement(const QString &payload)
{
    const bool positive = payload == QLatin1String("1");
    switch (m_state.BusStep) {
    case Step::InitSearch:
    case Step::Search:
        m_search->acknowledgement(m_state.BusStep, positive, payload);
        break;
    case Step::InitRead:
    case Step::SelMemRead:
    case Step::InitWrite:
    case Step::SerialsStep:
    case Step::DataStep:
    case Step::WriteParams:
        if (m_memoryAck)
            m_memoryAck(m_state.BusStep, positive, payload);
        break;
    default:
        break;
    }
}

void BusEngine::handleReply(const QString &payload)
{
    switch (m_state.BusStep) {
    case Step::SerialsStep:
    case Step::DataStep:
        if (m_memoryData)
            m_memoryData(m_state.BusStep, payload);
        break;
    case Step::SeriesType:
        m_search->typeReply(payload);
        break;
    default:
        surplusLine(payload);
        break;
    }
}
