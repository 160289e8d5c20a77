#pragma once

#include "common/actionresult.h"
#include "engine/busengine.h"
#include "tables/installationtables.h"
#include "buslink/interfacescan.h"
#include "common/keynumberlist.h"
#include "engine/keypressmonitor.h"
#include "engine/memoryaccess.h"

#include <QObject>

class Dialogs;
class EngineClock;
class OperationLog;
class SerialLink;
class SettingsInEffect;

// One bus session: the installation tables, the interface scan, the engine
// with its memory operations and the key-press monitor, wired to each other
// once. The window, korvel-cli, the benchmarks and the test rigs each build
// one and call it; none of them reaches into the engine.
class BusSession : public QObject
{
    Q_OBJECT
public:
    BusSession(OperationLog &log, EngineClock &clock, SerialLink &port, SerialLink &scanPort,
               Dialogs &dialogs, QObject *parent = nullptr);
    ~BusSession() override;

    OperationLog &log() { return m_log; }
    InstallationTables &tables() { return m_tables; }
    const InstallationTables &tables() const { return m_tables; }
    // The port list and the search for the interface box.
    InterfaceScan &scan() { return m_scan; }
    const InterfaceScan &scan() const { return m_scan; }
    const EngineState &state() const { return m_engine.state(); }
    // Captions, progress and elapsed time of the running operation.
    OperationStatus &status() { return m_memory.status(); }

    // What the session takes from the settings in effect at the moment of
    // use: "Show warnings", "Verify after writing", "Read at reply speed" and
    // the last good port.
    void useSettings(SettingsInEffect &settings);
    // Overrides "Verify after writing" (korvel-cli's --verify) and "Read at
    // reply speed".
    void setVerifyAfterWrite(std::function<bool()> isOn)
    {
        m_memory.setVerifyAfterWrite(std::move(isOn));
    }
    void setFastRead(std::function<bool()> isOn) { m_memory.setFastRead(std::move(isOn)); }

    // The COM port for the scan and the search, by number; false when the
    // port list does not offer it.
    bool choosePort(int number);

    // The buttons: each press starts its action, or aborts it while the
    // button shows "Abort".
    void btnScanPortClick() { m_scan.btnScanPortClick(); }
    void btnFindMAINClick() { m_engine.btnFindMAINClick(); }
    void btnReadSNClick() { m_memory.btnReadSNClick(); }
    void btnSendSNClick() { m_memory.btnSendSNClick(); }
    void btnParamsClick() { m_memory.btnParamsClick(); }
    // "Send parameters" of the parameters dialog: `block` to the MAIN in the
    // device table's current row.
    void writeParams(const QString &block) { m_memory.startParamWrite(block); }
    // "Init memory" for the MAIN in the device table's current row.
    void initMemory() { m_memory.startInitMemory(); }
    // Abort of whatever runs and offers it; false when nothing does.
    bool abort();

    // Nothing holds the bus: no scan, search, operation, drain or reset.
    bool idle() const { return m_engine.idle(); }
    bool searchRunning() const { return m_engine.searchRunning(); }
    bool memoryBusy() const { return m_memory.busy(); }
    bool waitingForAbort() const { return m_memory.waitingForAbort(); }
    int supervisionMs() const { return m_memory.supervisionMs(); }

    // The parameter block last read, as the parameters dialog shows it.
    const QString &paramBlock() const { return m_engine.state().ParamImage; }
    // The parameters dialog, filled and shown after a parameter read.
    void setParamsDialog(std::function<bool()> fill, std::function<void()> show)
    {
        m_memory.setParamsDialog(std::move(fill), std::move(show));
    }
    // The phone-serial images of the last read or write.
    const QString &mainImage() const { return m_memory.MainImage; }
    const QString &extImage() const { return m_memory.ExtImage; }

    // The key-press monitor's "Detect double key press"; switched off, it
    // forgets the serials pressed so far.
    void setDetectDoubleKeyPress(bool on);
    bool detectDoubleKeyPress() const { return m_detectDoubleKeyPress; }
    SortedStringList &keyNumberList() { return m_keyNumberList; }

    // Every timer that takes a time-out from the settings, and the search's
    // fixed ones.
    QList<EngineTimer *> timers();

signals:
    // The front end recomputes its button states.
    void buttonStatesChanged();
    void searchRunningChanged(bool running);
    // An action the technician started has ended; its line is in the log.
    void actionFinished(const ActionResult &result);
    // One memory operation ended (a write, its read-back, a read).
    void operationFinished(BusOperation operation, bool ok);

private:
    OperationLog &m_log;
    InstallationTables m_tables;
    InterfaceScan m_scan;
    BusEngine m_engine;
    MemoryAccess m_memory;
    SortedStringList m_keyNumberList;
    KeyPressMonitor m_monitor;
    bool m_detectDoubleKeyPress = false;
};
