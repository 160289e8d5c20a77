#pragma once

#include "buslink/qtseriallink.h"
#include "cli/cliargs.h"
#include "cli/cliprogress.h"
#include "cli/consoledialogs.h"
#include "common/engineclock.h"
#include "common/operationlog.h"
#include "common/platformservices.h"
#include "engine/bussession.h"
#include "settings/settingsineffect.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QObject>

#include <functional>

class QTextStream;

// One run of korvel-cli: the engine objects the window owns, wired to the
// console instead of widgets, and the subcommand driven through the same
// calls the window's buttons make.
class CliSession : public QObject
{
    Q_OBJECT
public:
    // Without `platform` the system's services; the session takes Ctrl-C
    // through them.
    CliSession(const CliOptions &options, const QString &settingsPath,
               PlatformServices *platform = nullptr);
    ~CliSession() override;

    // Runs the subcommand and returns the exit code.
    int run();

private:
    int runPorts();
    int runScan();
    int runFind();
    int runRead();
    int runWrite();
    int runParams();
    int runInitMemory();
    int runMonitor();
    int runBackup();
    int runRestore();
    int runReport();

    // Steps shared by the subcommands; each returns an exit code.
    int resolvePort();
    int scanBox();
    int findDevices();
    // findDevices, and at least one door station.
    int findStations();
    // The phone list's length against the counts given, before the bus.
    int checkListAgainstCounts();
    int applyButtonCounts();
    // Reads a site file (--site, restore, report) into `site`.
    int loadSite(const QString &path, SiteFile &site);
    // After a search with a site file open: every door station of the file
    // that takes part was found.
    int checkSiteFound(const SiteFile &site);
    int saveSite(const QString &path);
    // Makes the MAIN (or --serial) the current device row.
    int selectMain();
    // Starts an action with `press` and waits for its end; its result line
    // gives the exit code. An action stopped where only Abort goes on is
    // aborted after its supervision time: no one is there to press it.
    int runOperation(const std::function<void()> &press);
    // Runs the event loop until `done` holds or a new interrupt arrives.
    bool waitUntil(const std::function<bool()> &done);

    QJsonArray devicesJson() const;
    QJsonObject interfaceJson() const;
    QString deviceLines() const;
    int finish(int code);
    // The subcommand's result line for a run that ended with `code`.
    ActionResult finalResult(int code) const;
    // A line on standard error, below the progress line on a terminal.
    void printErr(const QString &text);
    void writeErr(const QString &text);
    void printOut(const QString &text);
    // The progress of a memory operation: on a terminal one line rewritten
    // in place, elsewhere a line "progress: ..."; at most once a second.
    void showProgress(int position, int maximum);
    void drawProgress();
    void clearProgress();

    CliOptions m_opt;
    QString m_settingsPath;
    SettingsInEffect m_settings;
    SystemPlatformServices m_systemPlatform;
    PlatformServices &m_platform;
    OperationLog m_log;
    RealClock m_clock;
    QtSerialLink m_port;
    QtSerialLink m_scanPort;
    ConsoleDialogs m_dialogs;
    BusSession m_session;

    int m_com = 0;
    // The result of the last action the engine or the scan ran.
    std::optional<ActionResult> m_lastResult;
    // The settings asked for a read-back after writing.
    bool m_verify = false;
    // The result of a subcommand that runs no action of the engine.
    QString m_summary;
    QJsonObject m_result;
    QString m_failure;
    ProgressThrottle m_throttle;
    QElapsedTimer m_monotonic;
    // The first part done of the running operation, and when: the time
    // left is measured from there.
    struct PacePoint {
        qint64 ms = 0;
        int position = 0;
    };
    std::optional<PacePoint> m_paceFrom;
    // The progress line a terminal shows, and the width it takes there.
    QString m_progressText;
    int m_progressShown = 0;
    bool m_stderrIsTerminal = false;
    bool m_abortPressed = false;
    // Monitor: lines appended while watching are the result.
    bool m_watching = false;
    QStringList m_watched;
};
