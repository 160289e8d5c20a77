#include "engine/bussession.h"

#include "common/operationlog.h"
#include "settings/settingsineffect.h"

BusSession::BusSession(OperationLog &log, EngineClock &clock, SerialLink &port,
                       SerialLink &scanPort, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_log(log), m_tables(dialogs), m_scan(log, port, scanPort, clock),
      m_engine(log, clock, port, m_tables), m_memory(m_engine, log, port, m_tables, dialogs, clock),
      m_monitor(log, dialogs, m_tables.tblPhoneSerials(), m_keyNumberList)
{
    // The search asks the port list which COM port is chosen.
    m_engine.setPortSource([this]() { return m_scan.chosenPort(); });
    m_engine.setTelegramHandler(
        [this](int, const QString &payload) { m_monitor.handleTelegram(payload); });
    m_monitor.setDetectDoubleKeyPress([this]() { return m_detectDoubleKeyPress; });

    connect(&m_engine, &BusEngine::buttonStatesChanged, this, &BusSession::buttonStatesChanged);
    connect(&m_engine, &BusEngine::searchRunningChanged, this, &BusSession::searchRunningChanged);
    connect(&m_engine, &BusEngine::actionFinished, this, &BusSession::actionFinished);
    connect(&m_scan, &InterfaceScan::actionFinished, this, &BusSession::actionFinished);
    connect(&m_scan, &InterfaceScan::buttonStatesChanged, this, &BusSession::buttonStatesChanged);
    connect(&m_memory, &MemoryAccess::operationFinished, this, &BusSession::operationFinished);
}

BusSession::~BusSession() = default;

void BusSession::useSettings(SettingsInEffect &settings)
{
    m_tables.setShowWarnings([&settings]() { return settings.showWarnings(); });
    m_monitor.setShowWarnings([&settings]() { return settings.showWarnings(); });
    m_memory.setVerifyAfterWrite([&settings]() { return settings.verifyWrite(); });
    m_memory.setFastRead([&settings]() { return settings.fastRead(); });
    // The file, not a copy: a scan saves its port there.
    m_scan.setLastPortStore(
        [&settings]() {
            return settings.path().isEmpty() ? settings.values().lastPortNo
                                             : LoadLastPort(settings.path());
        },
        [this, &settings](int port) {
            QString error;
            if (!settings.path().isEmpty() && !SaveLastPort(settings.path(), port, &error))
                m_log.append(QStringLiteral("> Error: ") + error);
        });
}

bool BusSession::choosePort(int number)
{
    const int index = int(m_scan.entries().indexOf(QString::number(number)));
    if (index < 0)
        return false;
    m_scan.setCurrentIndex(index);
    return true;
}

bool BusSession::abort()
{
    const OperationStatus &status = m_memory.status();
    if (status.showsAbort(BusOperation::ReadSerials))
        m_memory.btnReadSNClick();
    else if (status.showsAbort(BusOperation::SendSerials))
        m_memory.btnSendSNClick();
    else if (status.showsAbort(BusOperation::ReadParams))
        m_memory.btnParamsClick();
    else
        return false;
    return true;
}

void BusSession::setDetectDoubleKeyPress(bool on)
{
    m_detectDoubleKeyPress = on;
    // Every period with the box on starts with an empty list.
    if (!on)
        m_keyNumberList.clear();
}

QList<EngineTimer *> BusSession::timers()
{
    QList<EngineTimer *> timers = m_engine.timers();
    timers.append(&m_scan.closePortTimer());
    return timers;
}
