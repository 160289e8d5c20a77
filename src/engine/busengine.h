#pragma once

#include "common/actionresult.h"
#include "engine/enginestate.h"
#include "common/engineclock.h"
#include "buslink/interfacescan.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class DeviceSearch;
class InstallationTables;
class OperationLog;
class SerialLink;

// The bus port's one rule and the engine's shared state and timers.
//
// The box's reply lines carry no request number and the bus also carries
// telegrams that look like data, so a line is judged by when it comes: at
// most one request that expects a line is outstanding (`ReplyPending`); the
// first line after it is its reply; any other line is surplus, logged and
// used for nothing, except the announcements inside the search window and
// the telegrams of an idle bus, which go to the key-press monitor.
class BusEngine : public QObject
{
    Q_OBJECT
public:
    BusEngine(OperationLog &log, EngineClock &clock, SerialLink &port, InstallationTables &tables,
              QObject *parent = nullptr);
    ~BusEngine() override;

    EngineState &state() { return m_state; }
    const EngineState &state() const { return m_state; }

    // The COM port chosen, asked when Find devices is pressed.
    void setPortSource(std::function<PortChoice()> source) { m_portSource = std::move(source); }
    // Clicks the button of the active operation when it shows "Abort".
    void setAbortHook(std::function<void(BusOperation)> hook) { m_abortHook = std::move(hook); }

    // Handlers of the memory sequences and the key-press monitor. A line
    // whose handler is not set is dropped.
    using AckHandler = std::function<void(int step, bool positive, const QString &payload)>;
    using LineHandler = std::function<void(int step, const QString &payload)>;
    void setMemoryAckHandler(AckHandler handler) { m_memoryAck = std::move(handler); }
    void setMemoryDataHandler(LineHandler handler) { m_memoryData = std::move(handler); }
    void setTelegramHandler(LineHandler handler) { m_telegram = std::move(handler); }
    // A surplus line while a memory operation holds the bus.
    void setMemorySurplusHandler(std::function<void()> handler)
    {
        m_memorySurplus = std::move(handler);
    }
    // Whether a memory operation holds the bus (running, waiting for its
    // Abort, its reset pending).
    void setMemoryBusySource(std::function<bool()> busy) { m_memoryBusy = std::move(busy); }

    // Find devices, before it empties the device table and before its
    // result line (also of a failed search).
    void setSearchHooks(std::function<void()> started, std::function<void()> ended)
    {
        m_searchStarted = std::move(started);
        m_searchEnded = std::move(ended);
    }
    // Type and version as each door station reported them in the last
    // search, hexadecimal as on the bus; only replies that were trusted.
    struct DeviceReport {
        QString type;
        QString version;
    };
    const QMap<qint32, DeviceReport> &reports() const { return m_reports; }

    void btnFindMAINClick();
    void InitQBXBUS(SerialLink &aCiaCom);
    void PortDataAvailable();

    // The request about to be sent expects one line; an acknowledgement
    // when `acknowledgement`.
    void awaitReply(bool acknowledgement);
    // The outstanding request will not be answered (its frame was refused).
    void forgetReply();

    // Waits until the line has been quiet for two intervals of `stepIntervalMs`,
    // or ten intervals have passed, then calls `then`. Nothing outstanding is
    // waited for any more; every line meanwhile is surplus. A drain (after a
    // time-out or an Abort) uses those lines for nothing; a guard (before a
    // door station's read or write is trusted) reports them to the operation.
    // A new wait replaces one already running.
    enum class Quiet { Drain, Guard };
    void waitQuiet(int stepIntervalMs, std::function<void()> then, Quiet kind = Quiet::Drain);
    void cancelQuiet();
    bool waitingQuiet() const { return m_quiet; }

    // True from Find devices until the last type reply, also while the EXT
    // type queries run after the search window closed.
    bool searchRunning() const;
    // Nothing holds the bus: no search, no memory operation, no pending
    // reset, no drain. Only then may an operation start.
    bool idle() const;

    // Reports that an action the technician started passed its checks; its
    // result line follows with finishAction.
    void beginAction(const QString &action) { emit actionStarted(action); }
    // Logs the action's result line and reports it.
    void finishAction(const ActionResult &result);

    EngineTimer TSearchArvo;
    EngineTimer TSearchKennung;
    EngineTimer TSearchExt;
    EngineTimer TTimeOutSend;
    // Supervises a type query: a door station that never answers must not
    // hold the search at step 8 for ever.
    EngineTimer TSeriesTypeTimeOut;

    // Timers of the memory read and write sequences and the reset. They
    // carry their time-outs from the settings; their handlers belong to
    // those sequences.
    EngineTimer TSelMemReadDevice;
    EngineTimer TSelMemWriteDevice;
    EngineTimer TReset;
    EngineTimer TReadSerials;
    EngineTimer TReadSerialsExt;
    EngineTimer TReadParams;
    EngineTimer TWriteSerials;
    EngineTimer TWriteSerialsExt;
    EngineTimer TWriteParams;
    // Supervises every memory step that waits for a reply.
    EngineTimer TMemTimeOut;
    // The quiet wait of the drain and the read guard.
    EngineTimer TQuiet;

    // The engine's timers that take a time-out from the settings, and the
    // search's own fixed ones.
    QList<EngineTimer *> timers();

signals:
    // The window recomputes its button states.
    void buttonStatesChanged();
    void searchRunningChanged(bool running);
    // An action the technician started ("Find devices", "Read serials", ...)
    // begins; a refusal before that has only its result.
    void actionStarted(const QString &action);
    // Its result line comes next: what the action did is logged before it.
    void actionEnding();
    // Find devices entered a stage (MAIN or EXT; `asked` 0) or asks a door
    // station for its type.
    void searchStep(bool mainStage, qint32 asked);
    // An action the technician started has ended; its line is in the log.
    void actionFinished(const ActionResult &result);

private:
    friend class DeviceSearch;

    void handleAcknowledgement(const QString &payload);
    void handleReply(const QString &payload);
    void surplusLine(const QString &payload);
    void TQuietTimer();
    void abortActiveOperation();

    OperationLog &m_log;
    EngineClock &m_clock;
    SerialLink &m_port;
    InstallationTables &m_tables;
    EngineState m_state;
    std::function<PortChoice()> m_portSource;
    std::function<void(BusOperation)> m_abortHook;
    AckHandler m_memoryAck;
    LineHandler m_memoryData;
    LineHandler m_telegram;
    std::function<void()> m_memorySurplus;
    std::function<bool()> m_memoryBusy;
    std::unique_ptr<DeviceSearch> m_search;
    std::function<void()> m_searchStarted;
    std::function<void()> m_searchEnded;
    QMap<qint32, DeviceReport> m_reports;

    // The quiet wait: when it began, its guard and end, and what follows it.
    bool m_quiet = false;
    bool m_quietReports = false;
    qint64 m_quietFrom = 0;
    qint64 m_quietEnd = 0;
    int m_quietGuard = 0;
    std::function<void()> m_quietThen;
    qint64 m_lastLineMs = -1;
};

// Announcement form: character 1 is "5" and character 7 is "1".
bool IsAnnouncement(const QString &payload);
