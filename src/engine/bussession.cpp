#include "engine/bussession.h"

#include "common/dialogs.h"
#include "common/operationlog.h"
#include "settings/settingsineffect.h"
#include "tables/seriestype.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace
{

// Where a backup may write on a door station, by read address: the MAIN's
// parameter block and phone serials, an EXT's phone serials.
constexpr quint32 MemoryFirst = 0x8400;
constexpr quint32 MainMemoryEnd = 0x8480;
constexpr quint32 ExtMemoryEnd = 0x849C;

QString hex4(quint32 address)
{
    return QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
}

// "8408-847F (120 bytes)"
QString regionText(const MemoryRegion &r)
{
    return QStringLiteral("%1-%2 (%3 bytes)").arg(hex4(r.address), hex4(r.end() - 1)).arg(r.bytes());
}

} // namespace

BusSession::BusSession(OperationLog &log, EngineClock &clock, SerialLink &port,
                       SerialLink &scanPort, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_log(log), m_tables(dialogs), m_scan(log, port, scanPort, clock),
      m_engine(log, clock, port, m_tables), m_memory(m_engine, log, port, m_tables, dialogs, clock),
      m_buttonTest(m_tables.tblPhoneSerials()),
      m_monitor(log, dialogs, m_tables.tblPhoneSerials(), m_keyNumberList)
{
    // The search asks the port list which COM port is chosen.
    m_engine.setPortSource([this]() { return m_scan.chosenPort(); });
    m_engine.setTelegramHandler(
        [this](int, const QString &payload) { m_monitor.handleTelegram(payload); });
    m_monitor.setDetectDoubleKeyPress([this]() { return m_detectDoubleKeyPress; });
    m_monitor.setButtonTest(
        [this]() { return m_buttonTest.running(); },
        [this](qint32 serial) { m_buttonTest.called(serial, QTime::currentTime()); });

    connect(&m_engine, &BusEngine::buttonStatesChanged, this, &BusSession::buttonStatesChanged);
    connect(&m_engine, &BusEngine::searchRunningChanged, this, &BusSession::searchRunningChanged);
    connect(&m_engine, &BusEngine::actionStarted, this, &BusSession::actionStarted);
    connect(&m_engine, &BusEngine::actionEnding, this, &BusSession::actionEnding);
    connect(&m_scan, &InterfaceScan::actionStarted, this, &BusSession::actionStarted);
    // The status names the search's stage too, for the front ends.
    connect(&m_engine, &BusEngine::searchStep, &m_memory.status(), &OperationStatus::setSearchStep);
    connect(&m_engine, &BusEngine::searchRunningChanged, &m_memory.status(), [this](bool running) {
        if (!running)
            m_memory.status().clearWork();
    });
    connect(&m_engine, &BusEngine::actionFinished, this, &BusSession::actionFinished);
    connect(&m_scan, &InterfaceScan::actionFinished, this, &BusSession::actionFinished);
    connect(&m_scan, &InterfaceScan::buttonStatesChanged, this, &BusSession::buttonStatesChanged);
    connect(&m_memory, &MemoryAccess::operationFinished, this, &BusSession::operationFinished);

    // A check's message that does not say which door station it means gets
    // a log line that does.
    m_tables.setLogLine([this](const QString &line) { m_log.append(line); });
    // An open site file decides what Find devices keeps.
    m_tables.setClearPhoneTblOption(
        [this]() { return !m_siteOpen && (!m_clearPhoneTbl || m_clearPhoneTbl()); });
    m_engine.setSearchHooks([this]() { searchStarted(); }, [this]() { searchEnded(); });
    m_memory.setBackupStore(
        {[this]() {
             return m_backupOn ? m_backupOn() : m_settings && m_settings->backupBeforeWrite();
         },
         [this]() { return backupPlaceProblem(); },
         [this](const QList<MemoryTarget> &regions, const QStringList &digits, QString &error) {
             const QString folder = m_settings ? m_settings->backupFolder() : QString();
             const QList<MemoryTarget> mains = [&regions]() {
                 QList<MemoryTarget> out;
                 for (const MemoryTarget &t : regions) {
                     if (t.deviceType == 0)
                         out.append(t);
                 }
                 return out;
             }();
             std::optional<qint32> main;
             if (!mains.isEmpty())
                 main = mains.first().serial;
             else if (const SiteDoorStation *d = currentSite().main())
                 main = d->serial;
             const QDateTime now = QDateTime::currentDateTime();
             QString path = QDir(folder).filePath(BackupFileName(now, main));
             // Two writes within a second keep both backups.
             for (int n = 2; QFileInfo::exists(path); ++n)
                 path = QDir(folder).filePath(QFileInfo(BackupFileName(now, main)).completeBaseName() +
                                              QStringLiteral("_%1.").arg(n) + SiteFileSuffix);
             return saveBackup(path, regions, digits, error);
         }});

    // What a site file would hold.
    for (MemTable *table : std::initializer_list<MemTable *>{&m_tables.tblDeviceSerials(),
                                                             &m_tables.tblPhoneSerials()}) {
        connect(table, &MemTable::rowsReset, this, &BusSession::installationChanged);
        connect(table, &MemTable::fieldValueChanged, this, &BusSession::installationChanged);
    }
    connect(&m_tables, &InstallationTables::buttonNamesChanged, this,
            &BusSession::installationChanged);
    connect(&m_memory, &MemoryAccess::operationFinished, this, &BusSession::installationChanged);
}

BusSession::~BusSession() = default;

void BusSession::setClearPhoneTblOption(std::function<bool()> isChecked)
{
    m_clearPhoneTbl = std::move(isChecked);
}

void BusSession::useSettings(SettingsInEffect &settings)
{
    m_settings = &settings;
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

bool BusSession::openSite(const SiteFile &site)
{
    if (!idle())
        return false;
    m_siteOpen = true;
    m_site = site;
    FillTables(site, m_tables);
    m_memory.setKnownParamBlock(site.paramBlock);
    m_memory.setLastVerify(site.lastVerify, site.lastVerifyTime);
    emit installationChanged();
    return true;
}

void BusSession::closeSite()
{
    m_siteOpen = false;
    m_site = SiteFile();
}

void BusSession::setSiteDetails(const SiteDetails &details)
{
    if (details == m_site.site)
        return;
    m_site.site = details;
    emit installationChanged();
}

SiteFile BusSession::currentSite() const
{
    SiteFile s = m_site;
    TakeTables(m_tables, s);
    // What this session learnt of the door stations replaces the file's.
    const QMap<qint32, BusEngine::DeviceReport> &reports = m_engine.reports();
    for (SiteDoorStation &d : s.doorStations) {
        const auto it = reports.constFind(d.serial);
        if (it != reports.cend()) {
            d.reportedType = it->type;
            d.reportedVersion = it->version;
        }
    }
    if (m_scan.interfaceFound()) {
        s.boxModel = m_scan.interfaceModel();
        s.boxSerial = m_scan.interfaceSerial();
    }
    s.paramBlock = m_memory.knownParamBlock();
    s.lastVerify = m_memory.lastVerify();
    s.lastVerifyTime = m_memory.lastVerifyTime();
    s.program = m_programName;
    return s;
}

void BusSession::searchStarted()
{
    m_found.clear();
    if (!m_siteOpen) {
        m_beforeSearch.reset();
        return;
    }
    SiteFile before;
    TakeTables(m_tables, before);
    m_beforeSearch = before.doorStations;
    // The counts go to 0 and come back: the names must stay meanwhile.
    m_tables.holdButtonNames(true);
}

void BusSession::searchEnded()
{
    DeviceTable &devices = m_tables.tblDeviceSerials();
    for (int row = 0; row < devices.recordCount(); ++row)
        m_found.append(devices.valueAt(row, DeviceTable::SerialNo).toInt());
    if (!m_beforeSearch)
        return;
    const QList<SiteDoorStation> before = *m_beforeSearch;
    m_beforeSearch.reset();
    const auto name = [](qint32 serial, int type) {
        return QStringLiteral("door station %1 (%2)").arg(serial).arg(DeviceTypeText(type));
    };
    const MemTable::Bookmark here = devices.bookmark();
    int kept = 0;
    int nextOrder = 1;
    for (const SiteDoorStation &d : before)
        nextOrder = qMax(nextOrder, d.order + 1);
    for (const qint32 serial : std::as_const(m_found)) {
        if (!devices.locate(DeviceTable::SerialNo, serial))
            continue;
        const int type = devices.intValue(DeviceTable::DeviceType).value_or(-1);
        const auto it = std::find_if(before.cbegin(), before.cend(),
                                     [serial](const SiteDoorStation &d) { return d.serial == serial; });
        if (it == before.cend()) {
            m_log.append(QStringLiteral("> Site file: %1 is new; it is not in the site file.")
                             .arg(name(serial, type)));
            // After the site's own door stations, so that their numbers hold.
            if (type == 1)
                SetFieldValue(devices, DeviceTable::DeviceOrder, nextOrder++);
            continue;
        }
        // A door station that names no series (no answer, or a type and
        // version that decide none) keeps the one the site file gives it.
        const QString reported = devices.textValue(DeviceTable::SeriesTypeStr);
        if (GetSeriesType(reported) == 0)
            SetFieldValue(devices, DeviceTable::SeriesTypeStr, it->series);
        else if (reported != it->series)
            m_log.append(QStringLiteral("> Site file: %1 reports %2; the site file says %3.")
                             .arg(name(serial, type), reported, it->series));
        SetFieldValue(devices, DeviceTable::DeviceOrder, it->order);
        SetFieldValue(devices, DeviceTable::DeviceActive, it->active);
        if (type == 0)
            SetFieldValue(devices, DeviceTable::IsVideoMain, it->video);
        SetFieldValue(devices, DeviceTable::DeviceKeyNo, it->buttons);
        ++kept;
    }
    for (const SiteDoorStation &d : before) {
        if (!m_found.contains(d.serial))
            m_log.append(QStringLiteral("> Site file: %1 was not found on the bus.")
                             .arg(name(d.serial, d.deviceType)));
    }
    m_tables.holdButtonNames(false);
    devices.gotoBookmark(here);
    if (devices.eof())
        devices.first();
    m_log.append(QStringLiteral("> Site file: %1 of %2 door stations keep their settings.")
                     .arg(kept)
                     .arg(before.size()));
}

QString BusSession::backupPlaceProblem() const
{
    const QString folder = m_settings ? m_settings->backupFolder() : QString();
    if (folder.isEmpty())
        return QStringLiteral("no backup folder is set");
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(folder));
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("the folder %1 cannot be written (%2)")
            .arg(QDir::toNativeSeparators(folder), probe.errorString());
    return QString();
}

QString BusSession::saveBackup(const QString &path, const QList<MemoryTarget> &regions,
                               const QStringList &digits, QString &error) const
{
    SiteFile backup = currentSite();
    for (SiteDoorStation &d : backup.doorStations)
        d.memory.clear();
    for (int i = 0; i < regions.size() && i < digits.size(); ++i) {
        const MemoryTarget &t = regions.at(i);
        auto it = std::find_if(backup.doorStations.begin(), backup.doorStations.end(),
                               [&t](const SiteDoorStation &d) { return d.serial == t.serial; });
        if (it == backup.doorStations.end()) {
            SiteDoorStation d;
            d.serial = t.serial;
            d.deviceType = t.deviceType;
            d.active = false;
            backup.doorStations.append(d);
            it = backup.doorStations.end() - 1;
        }
        it->memory.append({t.firstRead, digits.at(i).toUpper()});
    }
    backup.saved = QDateTime::currentDateTime();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !WriteSiteFile(path, backup, error)) {
        if (error.isEmpty())
            error = QStringLiteral("the folder of %1 cannot be created")
                        .arg(QDir::toNativeSeparators(path));
        error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
        return QString();
    }
    return path;
}

void BusSession::backupToFile(const QString &path)
{
    QList<MemoryTarget> regions;
    DeviceTable &devices = m_tables.tblDeviceSerials();
    for (int row = 0; row < devices.recordCount(); ++row) {
        const qint32 serial = devices.valueAt(row, DeviceTable::SerialNo).toInt();
        const int type = devices.valueAt(row, DeviceTable::DeviceType).toInt();
        if (type == 0)
            regions.append(ParamBlockTarget(serial));
        if (const std::optional<MemoryTarget> t = PhoneSerialTarget(
                serial, type, GetSeriesType(devices.valueAt(row, DeviceTable::SeriesTypeStr).toString())))
            regions.append(*t);
    }
    for (MemoryTarget &t : regions) {
        if (devices.locate(DeviceTable::SerialNo, t.serial))
            t.row = devices.bookmark();
    }
    m_memory.startBackup(regions, [this, path](const QList<MemoryTarget> &r, const QStringList &d,
                                               QString &error) {
        return saveBackup(path, r, d, error);
    });
}

QList<MemoryTarget> BusSession::restoreRegions(const SiteFile &backup, QStringList &digits,
                                               QString &refusal) const
{
    digits.clear();
    const QList<const SiteDoorStation *> stations = backup.withMemory();
    if (stations.isEmpty()) {
        refusal = QStringLiteral("the file holds no door-station memory: it is a site file, not a "
                                 "backup.");
        return {};
    }
    if (m_found.isEmpty()) {
        refusal = QStringLiteral("no door stations were found yet; press \"Find devices\" first.");
        return {};
    }
    QList<MemoryTarget> regions;
    const DeviceTable &devices = m_tables.tblDeviceSerials();
    for (const SiteDoorStation *d : stations) {
        const auto row = devices.lookup(DeviceTable::SerialNo, d->serial, DeviceTable::DeviceType);
        if (!m_found.contains(d->serial) || !row) {
            refusal = QStringLiteral("door station %1 of the backup was not found on the bus. A "
                                     "backup is restored only to the door stations it was read "
                                     "from.")
                          .arg(d->serial);
            return {};
        }
        if (row->toInt() != d->deviceType) {
            refusal = QStringLiteral("door station %1 is %2 on the bus but %3 in the backup.")
                          .arg(d->serial)
                          .arg(DeviceTypeText(row->toInt()), DeviceTypeText(d->deviceType));
            return {};
        }
        const quint32 end = d->deviceType == 0 ? MainMemoryEnd : ExtMemoryEnd;
        for (const MemoryRegion &r : d->memory) {
            if (r.address < MemoryFirst || r.end() > end) {
                refusal = QStringLiteral("the backup holds memory of door station %1 at %2, where "
                                         "this program never writes.")
                              .arg(d->serial)
                              .arg(regionText(r));
                return {};
            }
            regions.append(RegionTarget(d->serial, d->deviceType, r.address, r.bytes()));
            digits.append(r.digits);
        }
    }
    return regions;
}

void BusSession::restore(const SiteFile &backup)
{
    const auto refuse = [this](const QString &why) {
        m_memory.refuseRestore(why);
    };
    if (!idle()) {
        refuse(QStringLiteral("another operation still holds the bus; nothing was sent."));
        return;
    }
    QStringList digits;
    QString refusal;
    QList<MemoryTarget> regions = restoreRegions(backup, digits, refusal);
    if (regions.isEmpty()) {
        m_memory.dialogs().error(QStringLiteral("Restore: ") + refusal);
        refuse(refusal + QStringLiteral(" Nothing was written."));
        return;
    }
    DeviceTable &devices = m_tables.tblDeviceSerials();
    const MemTable::Bookmark here = devices.bookmark();
    for (MemoryTarget &t : regions) {
        if (devices.locate(DeviceTable::SerialNo, t.serial))
            t.row = devices.bookmark();
    }
    devices.gotoBookmark(here);

    QStringList lines;
    for (const SiteDoorStation *d : backup.withMemory()) {
        QStringList parts;
        for (const MemoryRegion &r : d->memory)
            parts << regionText(r);
        lines << QStringLiteral("%1 %2 (%3 buttons): %4")
                     .arg(DeviceTypeText(d->deviceType))
                     .arg(d->serial)
                     .arg(d->buttons)
                     .arg(parts.join(QStringLiteral(", ")));
    }
    const QString question =
        QStringLiteral("Restore from backup%1?\r\nIt writes back, byte for byte:\r\n")
            .arg(backup.saved.isValid() ? QStringLiteral(" of ") +
                                              backup.saved.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                        : QString()) +
        lines.join(QStringLiteral("\r\n")) +
        QStringLiteral("\r\nThen it reads the memory back and compares.");
    if (!m_memory.dialogs().askYesNo(question)) {
        refuse(QStringLiteral("not confirmed; nothing was written."));
        return;
    }
    m_log.append(QStringLiteral("> Restore: ") + lines.join(QStringLiteral("; ")));
    m_memory.startRestore(regions, digits);
}
