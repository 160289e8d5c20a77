#include "settings/settingsstore.h"

#include "common/buildinfo.h"

#include <QDir>
#include <QStandardPaths>

#include "settings/inifile.h"

namespace K = SettingsKeys;

namespace {

// The read-back and the reads at reply speed are opt-in: a file that never
// had one on keeps the lines technicians know, without the key.
bool present(const IniFile &ini, QLatin1String section, QLatin1String key)
{
    return ini.readString(section, key, QStringLiteral("?")) != QLatin1String("?");
}

// A setting written only once it differs from its default, or is in the
// file already.
bool writeOptIn(IniFile &ini, QLatin1String key, bool on, bool byDefault = false)
{
    return (on == byDefault && !present(ini, K::ProgSett, key)) ||
           ini.writeBool(K::ProgSett, key, on);
}

} // namespace

QString SettingsFilePath(const QString &executablePath)
{
    qsizetype nameStart = executablePath.lastIndexOf(QLatin1Char('/')) + 1;
#ifdef Q_OS_WIN
    nameStart = qMax(nameStart, executablePath.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    const QString withoutExtension = dot >= nameStart ? executablePath.left(dot) : executablePath;
    return withoutExtension + QLatin1String(".ini");
}

QString ProgramSettingsPath(const QString &executablePath)
{
#if KORVEL_PACKAGED
    // A packaged program lives in /usr/bin, which no user may write to.
    Q_UNUSED(executablePath);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Korvel");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/Korvel.x64.ini");
#else
    return SettingsFilePath(executablePath);
#endif
}

SettingsValues LoadSettingsValues(const QString &iniPath)
{
    const IniFile ini(iniPath);
    const SettingsValues defaults;
    SettingsValues v;
    v.timeOutProtokol = ini.readInteger(K::TimeSett, K::TimeOutProtokol, defaults.timeOutProtokol);
    v.timeOutRead = ini.readInteger(K::TimeSett, K::TimeOutRead, defaults.timeOutRead);
    v.timeOutWrite = ini.readInteger(K::TimeSett, K::TimeOutWrite, defaults.timeOutWrite);
    v.usbOrSerial = ini.readInteger(K::TimeSett, K::USBorSerial, defaults.usbOrSerial);
    v.sendReport = ini.readBool(K::ReportSett, K::SendReport, defaults.sendReport);
    v.warnings = ini.readBool(K::ReportSett, K::Warnings, defaults.warnings);
    v.loadOnlyCurrent = ini.readBool(K::ReportSett, K::LoadOnlyCurrent, defaults.loadOnlyCurrent);
    v.txtFilePath = ini.readString(K::PathSett, K::TxtFilePath, defaults.txtFilePath);
    v.txtTestFilePath = ini.readString(K::PathSett, K::TxtTestFilePath, defaults.txtTestFilePath);
    v.lastPortNo = ini.readInteger(K::ProgSett, K::LastPortNo, defaults.lastPortNo);
    v.verifyWrite = ini.readBool(K::ProgSett, K::VerifyWrite, defaults.verifyWrite);
    v.fastRead = ini.readBool(K::ProgSett, K::FastRead, defaults.fastRead);
    v.backupPath = ini.readString(K::PathSett, K::BackupPath, defaults.backupPath);
    v.backupBeforeWrite =
        ini.readBool(K::ProgSett, K::BackupBeforeWrite, defaults.backupBeforeWrite);
    return v;
}

bool SaveSettingsValues(const QString &iniPath, const SettingsValues &values, QString *error)
{
    IniFile ini(iniPath);
    const bool ok = ini.writeInteger(K::TimeSett, K::TimeOutProtokol, values.timeOutProtokol) &&
                    ini.writeInteger(K::TimeSett, K::TimeOutRead, values.timeOutRead) &&
                    ini.writeInteger(K::TimeSett, K::TimeOutWrite, values.timeOutWrite) &&
                    ini.writeInteger(K::TimeSett, K::USBorSerial, values.usbOrSerial) &&
                    ini.writeBool(K::ReportSett, K::SendReport, values.sendReport) &&
                    ini.writeBool(K::ReportSett, K::Warnings, values.warnings) &&
                    ini.writeBool(K::ReportSett, K::LoadOnlyCurrent, values.loadOnlyCurrent) &&
                    ini.writeString(K::PathSett, K::TxtFilePath, values.txtFilePath) &&
                    ini.writeString(K::PathSett, K::TxtTestFilePath, values.txtTestFilePath) &&
                    ((values.backupPath.isEmpty() && !present(ini, K::PathSett, K::BackupPath)) ||
                     ini.writeString(K::PathSett, K::BackupPath, values.backupPath)) &&
                    writeOptIn(ini, K::VerifyWrite, values.verifyWrite) &&
                    writeOptIn(ini, K::FastRead, values.fastRead) &&
                    writeOptIn(ini, K::BackupBeforeWrite, values.backupBeforeWrite, true);
    if (!ok && error)
        *error = ini.errorString();
    return ok;
}

int LoadLastPort(const QString &iniPath)
{
    return IniFile(iniPath).readInteger(K::ProgSett, K::LastPortNo, 0);
}

bool SaveLastPort(const QString &iniPath, int port, QString *error)
{
    IniFile ini(iniPath);
    const bool ok = ini.writeInteger(K::ProgSett, K::LastPortNo, port);
    if (!ok && error)
        *error = ini.errorString();
    return ok;
}

QStringList LoadRecentSites(const QString &iniPath, int count)
{
    const IniFile ini(iniPath);
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString path = ini.readString(K::RecentSites, K::RecentSite + QString::number(i));
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

bool SaveRecentSites(const QString &iniPath, const QStringList &paths, int count, QString *error)
{
    IniFile ini(iniPath);
    bool ok = true;
    // Every slot is written, so a shorter list leaves no stale entry.
    for (int i = 1; ok && i <= count; ++i)
        ok = ini.writeString(K::RecentSites, K::RecentSite + QString::number(i),
                             i <= paths.size() ? paths.at(i - 1) : QString());
    if (!ok && error)
        *error = ini.errorString();
    return ok;
}

QList<int> LoadSplitterSizes(const QString &iniPath, QLatin1String key)
{
    const QString text = IniFile(iniPath).readString(K::WindowSett, key).trimmed();
    QList<int> sizes;
    if (text.isEmpty())
        return sizes;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (!ok || size < 0)
            return {};
        sizes.append(size);
    }
    return sizes;
}

bool SplitterSizesPresent(const QString &iniPath, QLatin1String key)
{
    return present(IniFile(iniPath), K::WindowSett, key);
}

bool SaveSplitterSizes(const QString &iniPath, QLatin1String key, const QList<int> &sizes,
                       QString *error)
{
    QStringList parts;
    for (const int size : sizes)
        parts << QString::number(qMax(0, size));
    IniFile ini(iniPath);
    const bool ok = ini.writeString(K::WindowSett, key, parts.join(QLatin1Char(',')));
    if (!ok && error)
        *error = ini.errorString();
    return ok;
}
