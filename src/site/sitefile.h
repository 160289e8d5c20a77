#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class InstallationTables;

// A stretch of door-station memory as read: the read address of its first
// byte and two hexadecimal digits per byte.
struct MemoryRegion {
    quint32 address = 0;
    QString digits;

    int bytes() const { return int(digits.size() / 2); }
    // The read address after its last byte.
    quint32 end() const { return address + quint32(bytes()); }
    bool operator==(const MemoryRegion &o) const
    {
        return address == o.address && digits == o.digits;
    }
};

// One door station of a site: its row of the device table, what it reported
// when it was found, and optionally its memory as read before a write.
struct SiteDoorStation {
    qint32 serial = 0;
    int deviceType = 0; // 0 MAIN, 1 EXT
    int order = 0;
    QString series = QStringLiteral("Unsupported");
    int buttons = 0;
    bool active = true;
    bool video = false;
    // Type and version as the door station reported them (hexadecimal, as
    // on the bus); empty when it was never asked or did not answer.
    QString reportedType;
    QString reportedVersion;
    QList<MemoryRegion> memory;
};

// One row of the phone table.
struct SitePhoneRow {
    std::optional<qint32> button;
    std::optional<qint32> serial1;
    std::optional<qint32> serial2;
};

// The site itself, as the technician describes it.
struct SiteDetails {
    QString name;
    QString address;
    QString notes;
    QString technician;

    bool operator==(const SiteDetails &o) const
    {
        return name == o.name && address == o.address && notes == o.notes &&
               technician == o.technician;
    }
    bool operator!=(const SiteDetails &o) const { return !(*this == o); }
};

// A site file (.qbxsite): one installation as a document, from which the
// tables are filled again next visit, a backup is restored and the report
// for the customer is written.
struct SiteFile {
    static constexpr int FormatVersion = 1;

    SiteDetails site;
    QString boxModel;
    QString boxSerial;
    QList<SiteDoorStation> doorStations;
    QList<SitePhoneRow> phones;
    QMap<qint32, QString> buttonNames;
    // The MAIN's parameter block, 16 hexadecimal digits, or empty.
    QString paramBlock;
    // The last verify's result line and when it came.
    QString lastVerify;
    QDateTime lastVerifyTime;
    // When the file was written, and by which program.
    QDateTime saved;
    QString program;

    const SiteDoorStation *doorStation(qint32 serial) const;
    const SiteDoorStation *main() const;
    // The door stations that carry memory, in the file's order.
    QList<const SiteDoorStation *> withMemory() const;
    // The buttons of the active door stations.
    int activeButtons() const;
};

// The JSON text of a site file.
QByteArray SiteFileJson(const SiteFile &site);
// Parses a site file. False, with `error` naming the fault, for text that
// is not JSON, not a site file, of a newer version or with a value out of
// range; `site` is then untouched. `warnings` names what opens but
// disagrees (button counts against phone rows).
bool ParseSiteFile(const QByteArray &json, SiteFile &site, QStringList &warnings, QString &error);

// Reading and writing the file itself. Writing goes through a temporary
// file: an interrupted save leaves the previous file whole.
bool ReadSiteFile(const QString &path, SiteFile &site, QStringList &warnings, QString &error);
bool WriteSiteFile(const QString &path, const SiteFile &site, QString &error);

// The tables as a site file's door stations, phone rows and button names;
// every row, also while a running operation restricts the device table's
// view. Door stations come in `DeviceOrder` order.
void TakeTables(const InstallationTables &tables, SiteFile &site);
// Fills both tables and the button names from a site file, replacing what
// they held. The clearing rule of the device table must be off meanwhile.
void FillTables(const SiteFile &site, InstallationTables &tables);

// "2026-12-12_153012_703710.qbxsite": a backup named by date, time and MAIN
// serial ("nomain" without one), so that a folder lists them in time order.
QString BackupFileName(const QDateTime &when, std::optional<qint32> mainSerial);

// The MIME type of site files and their extension.
inline const QString SiteFileMimeType = QStringLiteral("application/x-qbxsite");
inline const QString SiteFileSuffix = QStringLiteral("qbxsite");
