#pragma once

#include "common/actionresult.h"
#include "engine/busengine.h"
#include "engine/buttontest.h"
#include "tables/installationtables.h"
#include "buslink/interfacescan.h"
#include "common/keynumberlist.h"
#include "engine/keypressmonitor.h"
#include "engine/memoryaccess.h"
#include "site/sitefile.h"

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
    // Overrides "Back up before writing" (korvel-cli's --no-backup); the
    // folder stays the settings'.
    void setBackupBeforeWrite(std::function<bool()> isOn) { m_backupOn = std::move(isOn); }

    // The check box "on find device clear table"; it applies only while no
    // site file is open.
    void setClearPhoneTblOption(std::function<bool()> isChecked);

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
    // The memory operation holding the bus (its kind, door stations and the
    // one in work); null when none runs.
    const MemoryOperation *runningOperation() const { return m_memory.runningOperation(); }

    // The parameter block last read, as the parameters dialog shows it.
    const QString &paramBlock() const { return m_engine.state().ParamImage; }
    // The parameter block as the MAIN holds it, as far as this session knows:
    // last read, written or opened with a site file.
    const QString &knownParamBlock() const { return m_memory.knownParamBlock(); }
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
    // The button test at the door station, fed by the key-press monitor.
    ButtonTest &buttonTest() { return m_buttonTest; }

    // Every timer that takes a time-out from the settings, and the search's
    // fixed ones.
    QList<EngineTimer *> timers();

    // --- The installation as a site file ---
    // Fills the device table, the phone table with its names, the parameter
    // block and the last verify from `site`. While it is open, Find devices
    // keeps the settings of every door station it finds again, keeps the
    // phone table and logs what differs. False, with nothing changed, while
    // an operation holds the bus.
    bool openSite(const SiteFile &site);
    void closeSite();
    bool siteOpen() const { return m_siteOpen; }
    const SiteDetails &siteDetails() const { return m_site.site; }
    void setSiteDetails(const SiteDetails &details);
    // Everything the session knows of the installation, as a site file.
    SiteFile currentSite() const;
    // "Korvel 2.8": the program named in the site files it writes.
    void setProgramName(const QString &name) { m_programName = name; }
    const QString &programName() const { return m_programName; }

    // korvel-cli backup: the phone serials of every door station found that
    // has a layout, and the MAIN's parameter block, read into `path`.
    void backupToFile(const QString &path);
    // Restore from a backup: checks that it fits the door stations found,
    // shows what it will write and asks, then writes it back and compares.
    void restore(const SiteFile &backup);
    // The regions of `backup` to write, one per memory region, in order;
    // empty with `refusal` saying why when they cannot be written here.
    QList<MemoryTarget> restoreRegions(const SiteFile &backup, QStringList &digits,
                                       QString &refusal) const;

signals:
    // The front end recomputes its button states.
    void buttonStatesChanged();
    void searchRunningChanged(bool running);
    // An action the technician started begins: "Scan Port", "Find devices",
    // "Read serials", ... A refusal before that has only its result.
    void actionStarted(const QString &action);
    // A bus action's result line comes next; its other lines go before it.
    void actionEnding();
    // An action the technician started has ended; its line is in the log.
    void actionFinished(const ActionResult &result);
    // One memory operation ended (a write, its read-back, a read).
    void operationFinished(BusOperation operation, bool ok);
    // What a site file would hold changed: the tables, the names, the
    // parameter block, the site details.
    void installationChanged();

private:
    void searchStarted();
    void searchEnded();
    // The backup of `regions` as a site file in `path`; its path, or empty
    // with `error`.
    QString saveBackup(const QString &path, const QList<MemoryTarget> &regions,
                       const QStringList &digits, QString &error) const;
    QString backupPlaceProblem() const;

    OperationLog &m_log;
    InstallationTables m_tables;
    InterfaceScan m_scan;
    BusEngine m_engine;
    MemoryAccess m_memory;
    SortedStringList m_keyNumberList;
    ButtonTest m_buttonTest;
    KeyPressMonitor m_monitor;
    bool m_detectDoubleKeyPress = false;
    SettingsInEffect *m_settings = nullptr;
    QString m_programName;
    std::function<bool()> m_clearPhoneTbl;
    std::function<bool()> m_backupOn;

    // The site as opened (details, box, reports, memory of its door
    // stations); the tables hold the rest.
    SiteFile m_site;
    bool m_siteOpen = false;
    // The door stations as the tables held them when Find devices began.
    std::optional<QList<SiteDoorStation>> m_beforeSearch;
    // Door stations found by the last search.
    QList<qint32> m_found;
};
