#include "site/sitefile.h"

#include "common/hexutil.h"
#include "tables/installationtables.h"
#include "tables/seriestype.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace
{

const QString FormatName = QStringLiteral("qbxsite");
// Door-station memory as the read commands address it.
constexpr quint32 MemoryFirst = 0x8400;
constexpr quint32 MemoryEnd = 0x8500;
constexpr int MaxButtons = 99;

QJsonValue optionalInt(const std::optional<qint32> &v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

QString hex4(quint32 v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

// Reading: every check names where the fault is.
class Reader
{
public:
    QString error;

    bool fail(const QString &where, const QString &what)
    {
        if (error.isEmpty())
            error = where.isEmpty() ? what : where + QStringLiteral(": ") + what;
        return false;
    }

    bool integer(const QJsonObject &o, const QString &key, const QString &where, qint64 min,
                 qint64 max, std::optional<qint64> &out, bool required)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) {
            out.reset();
            return !required || fail(where, QStringLiteral("\"%1\" is missing").arg(key));
        }
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || d != std::floor(d) || d < double(min) || d > double(max))
            return fail(where, QStringLiteral("\"%1\" must be a whole number from %2 to %3")
                                   .arg(key)
                                   .arg(min)
                                   .arg(max));
        out = qint64(d);
        return true;
    }

    bool text(const QJsonObject &o, const QString &key, const QString &where, QString &out)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) {
            out.clear();
            return true;
        }
        if (!v.isString())
            return fail(where, QStringLiteral("\"%1\" must be text").arg(key));
        out = v.toString();
        return true;
    }

    bool flag(const QJsonObject &o, const QString &key, const QString &where, bool fallback,
              bool &out)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) {
            out = fallback;
            return true;
        }
        if (!v.isBool())
            return fail(where, QStringLiteral("\"%1\" must be true or false").arg(key));
        out = v.toBool();
        return true;
    }

    bool object(const QJsonObject &o, const QString &key, QJsonObject &out)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) {
            out = {};
            return true;
        }
        if (!v.isObject())
            return fail(QString(), QStringLiteral("\"%1\" must be an object").arg(key));
        out = v.toObject();
        return true;
    }

    bool array(const QJsonObject &o, const QString &key, QJsonArray &out)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) {
            out = {};
            return true;
        }
        if (!v.isArray())
            return fail(QString(), QStringLiteral("\"%1\" must be a list").arg(key));
        out = v.toArray();
        return true;
    }

    bool memory(const QJsonArray &list, const QString &where, QList<MemoryRegion> &out)
    {
        for (int i = 0; i < list.size(); ++i) {
            const QString at = where + QStringLiteral(", memory %1").arg(i + 1);
            if (!list.at(i).isObject())
                return fail(at, QStringLiteral("must be an object"));
            const QJsonObject o = list.at(i).toObject();
            QString address;
            MemoryRegion region;
            if (!text(o, QStringLiteral("address"), at, address) ||
                !text(o, QStringLiteral("data"), at, region.digits))
                return false;
            bool ok = false;
            region.address = address.toUInt(&ok, 16);
            if (!ok || address.size() != 4 || region.address < MemoryFirst ||
                region.address >= MemoryEnd || region.address % 4 != 0)
                return fail(at, QStringLiteral("\"address\" must be a read address from 8400 to "
                                               "84FC in steps of 4"));
            region.digits = region.digits.toUpper();
            if (region.digits.isEmpty() || region.digits.size() % 8 != 0 ||
                !IsHexText(region.digits) || region.end() > MemoryEnd)
                return fail(at, QStringLiteral("\"data\" must be hexadecimal digits, 8 per read "
                                               "command, ending before 8500"));
            for (const MemoryRegion &other : std::as_const(out)) {
                if (region.address < other.end() && other.address < region.end())
                    return fail(at, QStringLiteral("overlaps another region"));
            }
            out.append(region);
        }
        return true;
    }

    bool doorStation(const QJsonValue &value, int index, SiteDoorStation &d)
    {
        const QString at = QStringLiteral("door station %1").arg(index + 1);
        if (!value.isObject())
            return fail(at, QStringLiteral("must be an object"));
        const QJsonObject o = value.toObject();
        std::optional<qint64> serial, order, buttons;
        QString role;
        QJsonArray memoryList;
        if (!integer(o, QStringLiteral("serial"), at, 1, 0xFFFFFF, serial, true) ||
            !text(o, QStringLiteral("role"), at, role) ||
            !integer(o, QStringLiteral("order"), at, 0, 99, order, true) ||
            !integer(o, QStringLiteral("buttons"), at, 0, MaxButtons, buttons, false) ||
            !text(o, QStringLiteral("series"), at, d.series) ||
            !flag(o, QStringLiteral("active"), at, true, d.active) ||
            !flag(o, QStringLiteral("video"), at, false, d.video) ||
            !text(o, QStringLiteral("reportedType"), at, d.reportedType) ||
            !text(o, QStringLiteral("reportedVersion"), at, d.reportedVersion) ||
            !array(o, QStringLiteral("memory"), memoryList))
            return false;
        d.serial = qint32(*serial);
        d.order = int(*order);
        d.buttons = int(buttons.value_or(0));
        if (role == QLatin1String("MAIN"))
            d.deviceType = 0;
        else if (role == QLatin1String("EXT"))
            d.deviceType = 1;
        else
            return fail(at, QStringLiteral("\"role\" must be \"MAIN\" or \"EXT\""));
        if (d.series.isEmpty())
            d.series = QLatin1String(SeriesUnsupported);
        if (d.series != QLatin1String(SeriesUnsupported) &&
            d.series != QLatin1String(SeriesKorvel) && d.series != QLatin1String(SeriesPentry))
            return fail(at, QStringLiteral("\"series\" must be \"Korvel\", \"Pentry\" or "
                                           "\"Unsupported\""));
        if (d.video && d.deviceType != 0)
            return fail(at, QStringLiteral("only a MAIN can be a video door station"));
        for (const QString *hex : {&d.reportedType, &d.reportedVersion}) {
            if (!hex->isEmpty() && (!IsHexText(*hex) || hex->size() > 8))
                return fail(at, QStringLiteral("the reported type and version must be "
                                               "hexadecimal"));
        }
        return memory(memoryList, at, d.memory);
    }

    bool phoneRow(const QJsonValue &value, int index, SitePhoneRow &row)
    {
        const QString at = QStringLiteral("phone row %1").arg(index + 1);
        if (!value.isObject())
            return fail(at, QStringLiteral("must be an object"));
        const QJsonObject o = value.toObject();
        std::optional<qint64> button, serial1, serial2;
        if (!integer(o, QStringLiteral("button"), at, 1, 100000, button, false) ||
            !integer(o, QStringLiteral("serial1"), at, 0, PhoneTable::MaxPhoneSerial, serial1,
                     false) ||
            !integer(o, QStringLiteral("serial2"), at, 0, PhoneTable::MaxPhoneSerial, serial2,
                     false))
            return false;
        const auto narrow = [](const std::optional<qint64> &v) {
            return v ? std::optional<qint32>(qint32(*v)) : std::nullopt;
        };
        row.button = narrow(button);
        row.serial1 = narrow(serial1);
        row.serial2 = narrow(serial2);
        return true;
    }
};

QJsonObject doorStationJson(const SiteDoorStation &d)
{
    QJsonObject o{{QStringLiteral("serial"), d.serial},
                  {QStringLiteral("role"), DeviceTypeText(d.deviceType)},
                  {QStringLiteral("order"), d.order},
                  {QStringLiteral("series"), d.series},
                  {QStringLiteral("buttons"), d.buttons},
                  {QStringLiteral("active"), d.active},
                  {QStringLiteral("video"), d.video}};
    if (!d.reportedType.isEmpty())
        o.insert(QStringLiteral("reportedType"), d.reportedType);
    if (!d.reportedVersion.isEmpty())
        o.insert(QStringLiteral("reportedVersion"), d.reportedVersion);
    if (!d.memory.isEmpty()) {
        QJsonArray memory;
        for (const MemoryRegion &r : d.memory)
            memory.append(QJsonObject{{QStringLiteral("address"), hex4(r.address)},
                                      {QStringLiteral("data"), r.digits}});
        o.insert(QStringLiteral("memory"), memory);
    }
    return o;
}

QString dateTimeText(const QDateTime &t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

} // namespace

const SiteDoorStation *SiteFile::doorStation(qint32 serial) const
{
    for (const SiteDoorStation &d : doorStations) {
        if (d.serial == serial)
            return &d;
    }
    return nullptr;
}

const SiteDoorStation *SiteFile::main() const
{
    for (const SiteDoorStation &d : doorStations) {
        if (d.deviceType == 0 && d.active)
            return &d;
    }
    for (const SiteDoorStation &d : doorStations) {
        if (d.deviceType == 0)
            return &d;
    }
    return nullptr;
}

QList<const SiteDoorStation *> SiteFile::withMemory() const
{
    QList<const SiteDoorStation *> out;
    for (const SiteDoorStation &d : doorStations) {
        if (!d.memory.isEmpty())
            out.append(&d);
    }
    return out;
}

int SiteFile::activeButtons() const
{
    int total = 0;
    for (const SiteDoorStation &d : doorStations)
        total += d.active ? d.buttons : 0;
    return total;
}

QByteArray SiteFileJson(const SiteFile &site)
{
    QJsonObject root{{QStringLiteral("format"), FormatName},
                     {QStringLiteral("version"), SiteFile::FormatVersion}};
    if (site.saved.isValid())
        root.insert(QStringLiteral("saved"), dateTimeText(site.saved));
    if (!site.program.isEmpty())
        root.insert(QStringLiteral("program"), site.program);
    root.insert(QStringLiteral("site"),
                QJsonObject{{QStringLiteral("name"), site.site.name},
                            {QStringLiteral("address"), site.site.address},
                            {QStringLiteral("notes"), site.site.notes},
                            {QStringLiteral("technician"), site.site.technician}});
    root.insert(QStringLiteral("interfaceBox"),
                QJsonObject{{QStringLiteral("model"), site.boxModel},
                            {QStringLiteral("serial"), site.boxSerial}});
    QJsonArray stations;
    for (const SiteDoorStation &d : site.doorStations)
        stations.append(doorStationJson(d));
    root.insert(QStringLiteral("doorStations"), stations);
    QJsonArray phones;
    for (const SitePhoneRow &row : site.phones)
        phones.append(QJsonObject{{QStringLiteral("button"), optionalInt(row.button)},
                                  {QStringLiteral("serial1"), optionalInt(row.serial1)},
                                  {QStringLiteral("serial2"), optionalInt(row.serial2)}});
    root.insert(QStringLiteral("phoneTable"), phones);
    QJsonObject names;
    for (auto it = site.buttonNames.cbegin(); it != site.buttonNames.cend(); ++it)
        names.insert(QString::number(it.key()), it.value());
    root.insert(QStringLiteral("buttonNames"), names);
    root.insert(QStringLiteral("parameterBlock"), site.paramBlock);
    if (!site.lastVerify.isEmpty())
        root.insert(QStringLiteral("lastVerify"),
                    QJsonObject{{QStringLiteral("result"), site.lastVerify},
                                {QStringLiteral("time"), dateTimeText(site.lastVerifyTime)}});
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ParseSiteFile(const QByteArray &json, SiteFile &site, QStringList &warnings, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not a site file: the JSON breaks off or is damaged at character "
                               "%1 (%2)")
                    .arg(parseError.offset)
                    .arg(parseError.errorString());
        return false;
    }
    if (!doc.isObject() || doc.object().value(QStringLiteral("format")).toString() != FormatName) {
        error = QStringLiteral("not a site file: \"format\" is not \"qbxsite\"");
        return false;
    }
    const QJsonObject root = doc.object();
    Reader r;
    std::optional<qint64> version;
    if (!r.integer(root, QStringLiteral("version"), QString(), 1, 1000000, version, true)) {
        error = QStringLiteral("not a site file: ") + r.error;
        return false;
    }
    if (*version > SiteFile::FormatVersion) {
        error = QStringLiteral("the site file has version %1, written by a newer program; this "
                               "program reads version %2. Update the program to open it.")
                    .arg(*version)
                    .arg(SiteFile::FormatVersion);
        return false;
    }

    SiteFile read;
    QJsonObject details, box, names, verify;
    QJsonArray stations, phones;
    QString saved, verifyTime;
    bool ok = r.object(root, QStringLiteral("site"), details) &&
              r.text(details, QStringLiteral("name"), QStringLiteral("site"), read.site.name) &&
              r.text(details, QStringLiteral("address"), QStringLiteral("site"),
                     read.site.address) &&
              r.text(details, QStringLiteral("notes"), QStringLiteral("site"), read.site.notes) &&
              r.text(details, QStringLiteral("technician"), QStringLiteral("site"),
                     read.site.technician) &&
              r.object(root, QStringLiteral("interfaceBox"), box) &&
              r.text(box, QStringLiteral("model"), QStringLiteral("interfaceBox"), read.boxModel) &&
              r.text(box, QStringLiteral("serial"), QStringLiteral("interfaceBox"),
                     read.boxSerial) &&
              r.text(root, QStringLiteral("saved"), QString(), saved) &&
              r.text(root, QStringLiteral("program"), QString(), read.program) &&
              r.array(root, QStringLiteral("doorStations"), stations) &&
              r.array(root, QStringLiteral("phoneTable"), phones) &&
              r.object(root, QStringLiteral("buttonNames"), names) &&
              r.text(root, QStringLiteral("parameterBlock"), QString(), read.paramBlock) &&
              r.object(root, QStringLiteral("lastVerify"), verify) &&
              r.text(verify, QStringLiteral("result"), QStringLiteral("lastVerify"),
                     read.lastVerify) &&
              r.text(verify, QStringLiteral("time"), QStringLiteral("lastVerify"), verifyTime);
    for (int i = 0; ok && i < stations.size(); ++i) {
        SiteDoorStation d;
        ok = r.doorStation(stations.at(i), i, d);
        if (ok && read.doorStation(d.serial))
            ok = r.fail(QString(), QStringLiteral("door station %1 is listed twice").arg(d.serial));
        read.doorStations.append(d);
    }
    for (int i = 0; ok && i < phones.size(); ++i) {
        SitePhoneRow row;
        ok = r.phoneRow(phones.at(i), i, row);
        read.phones.append(row);
    }
    for (auto it = names.constBegin(); ok && it != names.constEnd(); ++it) {
        bool isNumber = false;
        const int button = it.key().toInt(&isNumber);
        if (!isNumber || button < 1 || !it.value().isString())
            ok = r.fail(QStringLiteral("buttonNames"),
                        QStringLiteral("\"%1\" must be a button number with a text").arg(it.key()));
        else if (!it.value().toString().trimmed().isEmpty())
            read.buttonNames.insert(button, it.value().toString().trimmed());
    }
    read.paramBlock = read.paramBlock.toUpper();
    if (ok && !read.paramBlock.isEmpty() &&
        (read.paramBlock.size() != 16 || !IsHexText(read.paramBlock)))
        ok = r.fail(QStringLiteral("parameterBlock"),
                    QStringLiteral("must be 16 hexadecimal digits"));
    if (!ok) {
        error = QStringLiteral("the site file is damaged: ") + r.error;
        return false;
    }
    read.saved = QDateTime::fromString(saved, Qt::ISODate);
    read.lastVerifyTime = QDateTime::fromString(verifyTime, Qt::ISODate);

    warnings.clear();
    const int buttons = read.activeButtons();
    if (!read.phones.isEmpty() && buttons != read.phones.size())
        warnings.append(QStringLiteral("The active door stations have %1 buttons, the phone "
                                       "table has %2 rows.")
                            .arg(buttons)
                            .arg(read.phones.size()));
    site = read;
    return true;
}

bool ReadSiteFile(const QString &path, SiteFile &site, QStringList &warnings, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // A site file is small; anything far larger is not one.
    constexpr qint64 MaxSize = 16 * 1024 * 1024;
    if (file.size() > MaxSize) {
        error = QStringLiteral("not a site file: larger than 16 MB");
        return false;
    }
    return ParseSiteFile(file.readAll(), site, warnings, error);
}

bool WriteSiteFile(const QString &path, const SiteFile &site, QString &error)
{
    QSaveFile file(path);
    const QByteArray bytes = SiteFileJson(site);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void TakeTables(const InstallationTables &tables, SiteFile &site)
{
    const DeviceTable &devices = tables.tblDeviceSerials();
    QList<SiteDoorStation> stations;
    for (int i = 0; i < devices.totalRecordCount(); ++i) {
        const auto value = [&](int field) { return devices.storedValue(i, field); };
        SiteDoorStation d;
        d.serial = value(DeviceTable::SerialNo).toInt();
        d.deviceType = value(DeviceTable::DeviceType).toInt();
        d.order = value(DeviceTable::DeviceOrder).toInt();
        d.series = value(DeviceTable::SeriesTypeStr).toString();
        d.buttons = value(DeviceTable::DeviceKeyNo).toInt();
        d.active = value(DeviceTable::DeviceActive).toBool();
        d.video = value(DeviceTable::IsVideoMain).toBool();
        // What the file had for the door station beyond its row stays.
        if (const SiteDoorStation *before = site.doorStation(d.serial)) {
            d.reportedType = before->reportedType;
            d.reportedVersion = before->reportedVersion;
            d.memory = before->memory;
        }
        stations.append(d);
    }
    std::stable_sort(stations.begin(), stations.end(),
                     [](const SiteDoorStation &a, const SiteDoorStation &b) {
                         return a.order < b.order;
                     });
    site.doorStations = stations;

    const PhoneTable &phones = tables.tblPhoneSerials();
    site.phones.clear();
    for (int i = 0; i < phones.totalRecordCount(); ++i) {
        const auto value = [&](int field) -> std::optional<qint32> {
            const QVariant v = phones.storedValue(i, field);
            return v.isNull() || !v.isValid() ? std::nullopt : std::optional<qint32>(v.toInt());
        };
        site.phones.append({value(PhoneTable::ID), value(PhoneTable::SerialNoRead1),
                            value(PhoneTable::SerialNoRead2)});
    }
    site.buttonNames = tables.buttonNames();
}

void FillTables(const SiteFile &site, InstallationTables &tables)
{
    DeviceTable &devices = tables.tblDeviceSerials();
    PhoneTable &phones = tables.tblPhoneSerials();
    tables.holdButtonNames(true);
    devices.cancel();
    devices.clear();
    for (const SiteDoorStation &d : site.doorStations) {
        devices.appendFoundDevice(d.serial, d.deviceType, d.order);
        if (!devices.locate(DeviceTable::SerialNo, d.serial))
            continue;
        // Series first: it decides the button counts the grid offers.
        SetFieldValue(devices, DeviceTable::SeriesTypeStr, d.series);
        SetFieldValue(devices, DeviceTable::DeviceActive, d.active);
        SetFieldValue(devices, DeviceTable::IsVideoMain, d.deviceType == 0 ? QVariant(d.video)
                                                                           : QVariant());
        SetFieldValue(devices, DeviceTable::DeviceKeyNo, d.buttons);
    }
    devices.first();
    tables.holdButtonNames(false);

    phones.cancel();
    phones.clear();
    phones.disableControls();
    for (const SitePhoneRow &row : site.phones)
        phones.appendRow(row.button, row.serial1, row.serial2);
    phones.enableControls();
    phones.first();
    tables.setButtonNames(site.buttonNames);
}

QString BackupFileName(const QDateTime &when, std::optional<qint32> mainSerial)
{
    return when.toString(QStringLiteral("yyyy-MM-dd_HHmmss_")) +
           (mainSerial ? QString::number(*mainSerial) : QStringLiteral("nomain")) +
           QLatin1Char('.') + SiteFileSuffix;
}
