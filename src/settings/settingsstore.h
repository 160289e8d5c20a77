#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

// Sections and keys of the settings file, spelled as existing files spell
// them (technicians carry their files from one version to the next).
namespace SettingsKeys
{
constexpr QLatin1String TimeSett("TimeSett");
constexpr QLatin1String TimeOutProtokol("TimeOutProtokol");
constexpr QLatin1String TimeOutRead("TimeOutRead");
constexpr QLatin1String TimeOutWrite("TimeOutWrite");
constexpr QLatin1String USBorSerial("aUSBorSerial");

constexpr QLatin1String ReportSett("ReportSett");
constexpr QLatin1String SendReport("aSendReport");
constexpr QLatin1String Warnings("aWarnings");
constexpr QLatin1String LoadOnlyCurrent("aLoadOnlyCurrent");

constexpr QLatin1String PathSett("PathSett");
constexpr QLatin1String TxtFilePath("aTxtFilePath");
constexpr QLatin1String TxtTestFilePath("aTxtTestFilePath");
constexpr QLatin1String BackupPath("aBackupPath");

constexpr QLatin1String ProgSett("ProgSett");
constexpr QLatin1String LastPortNo("aLastPortNo");
constexpr QLatin1String VerifyWrite("aVerifyWrite");
constexpr QLatin1String FastRead("aFastRead");
constexpr QLatin1String BackupBeforeWrite("aBackupBeforeWrite");

// The site files opened last, newest first: aSite1, aSite2, ...
constexpr QLatin1String RecentSites("RecentSites");
constexpr QLatin1String RecentSite("aSite");

// The main window's splitters, sizes in pixels separated by commas:
// device grid, phone grid and library side by side; those above the log.
constexpr QLatin1String WindowSett("WindowSett");
constexpr QLatin1String SplitGrids("aSplitGrids");
constexpr QLatin1String SplitLog("aSplitLog");
} // namespace SettingsKeys

constexpr int DefaultTimeOut = 300;

// aUSBorSerial; a stored value outside these is kept as it is.
enum PortType : int { PortTypeUsb = 0, PortTypeRs232 = 1 };

// The values of the settings file, each with the default a missing key,
// section or file reads as.
struct SettingsValues {
    // TimeSett, milliseconds, taken as stored (no range check)
    int timeOutProtokol = DefaultTimeOut; // TimeOutProtokol
    int timeOutRead = DefaultTimeOut;     // TimeOutRead
    int timeOutWrite = DefaultTimeOut;    // TimeOutWrite
    int usbOrSerial = PortTypeUsb;        // aUSBorSerial
    // ReportSett
    bool sendReport = true;       // aSendReport: send crash reports automatically
    bool warnings = true;         // aWarnings: show optional warnings and questions
    bool loadOnlyCurrent = false; // aLoadOnlyCurrent: list only this year's files
    // PathSett
    QString txtFilePath;     // aTxtFilePath: folder of the files for programming
    QString txtTestFilePath; // aTxtTestFilePath: folder of the files for testing
    QString backupPath;      // aBackupPath: folder of the backups; empty: "backups" beside the file
    // ProgSett
    int lastPortNo = 0; // aLastPortNo: COM port the interface box last answered on
    bool verifyWrite = false; // aVerifyWrite: read every write back and compare
    bool fastRead = false;    // aFastRead: the next read as soon as a reply is in
    bool backupBeforeWrite = true; // aBackupBeforeWrite: read and save what a write will touch
};

// The settings file belongs next to the program and is named like it:
// ".../Korvel.x64.exe" gives ".../Korvel.x64.ini"; a name without an
// extension gets ".ini" appended.
QString SettingsFilePath(const QString &executablePath);
// The program's settings file: beside the program, or for a packaged build
// $XDG_CONFIG_HOME/Korvel/Korvel.x64.ini (its folder is made when missing).
QString ProgramSettingsPath(const QString &executablePath);

// Reading never fails: whatever is missing or malformed reads as its default.
SettingsValues LoadSettingsValues(const QString &iniPath);

// Writes the nine keys of TimeSett, ReportSett and PathSett, in that order,
// then aBackupPath when set or already in the file, aVerifyWrite and
// aFastRead when on or already in the file, and aBackupBeforeWrite when off
// or already in the file: a file from before these settings keeps its
// defaults.
// aLastPortNo is not written: only SaveLastPort owns it, so a value loaded
// at start cannot overwrite the port a scan found since. Stops at the first
// failed write and returns false with `error` set.
bool SaveSettingsValues(const QString &iniPath, const SettingsValues &values,
                        QString *error = nullptr);

// aLastPortNo, 0 when absent.
int LoadLastPort(const QString &iniPath);
bool SaveLastPort(const QString &iniPath, int port, QString *error = nullptr);

// The site files opened last, newest first; missing entries are skipped.
QStringList LoadRecentSites(const QString &iniPath, int count);
bool SaveRecentSites(const QString &iniPath, const QStringList &paths, int count,
                     QString *error = nullptr);

// A splitter's sizes under `key` of WindowSett; empty when absent or not a
// list of numbers from 0.
QList<int> LoadSplitterSizes(const QString &iniPath, QLatin1String key);
bool SplitterSizesPresent(const QString &iniPath, QLatin1String key);
bool SaveSplitterSizes(const QString &iniPath, QLatin1String key, const QList<int> &sizes,
                       QString *error = nullptr);
