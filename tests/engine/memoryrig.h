#pragma once

// The bus rig with what the memory tests look at: an installation found
// with its button counts, the phone table as lines, the frames sent.
#include "support/busrig.h"
#include "buslink/frames.h"

#include <QtTest>

struct MemoryRig : BusRig {
    InstallationTables &tables = session.tables();
    bool verifyOn = false;
    int paramsShown = 0;
    QString paramsFilledWith;

    MemoryRig()
    {
        session.setVerifyAfterWrite([this]() { return verifyOn; });
        session.setParamsDialog(
            [this]() {
                paramsFilledWith = session.paramBlock();
                return true;
            },
            [this]() { ++paramsShown; });
    }

    // Door stations as simulator lines, each with its button count; the
    // search finds them and the counts go into the device table.
    bool install(const QStringList &stations, const QList<int> &keys)
    {
        if (!addStations(stations) || !find())
            return false;
        DeviceTable &devices = tables.tblDeviceSerials();
        if (devices.recordCount() != keys.size())
            return false;
        for (int i = 0; i < keys.size(); ++i) {
            devices.setCurrentPosition(i);
            if (!SetFieldValue(devices, DeviceTable::DeviceKeyNo, keys.at(i)))
                return false;
        }
        devices.first();
        return true;
    }

    void setSeries(int position, const QString &series)
    {
        DeviceTable &devices = tables.tblDeviceSerials();
        devices.setCurrentPosition(position);
        SetFieldValue(devices, DeviceTable::SeriesTypeStr, series);
    }

    // The phone table as "ID:serial1|serial2" lines.
    QStringList phoneRows()
    {
        QStringList rows;
        const PhoneTable &phones = tables.tblPhoneSerials();
        for (int i = 0; i < phones.recordCount(); ++i) {
            rows << QStringLiteral("%1:%2|%3")
                        .arg(phones.valueAt(i, PhoneTable::ID).toString(),
                             phones.valueAt(i, PhoneTable::SerialNoRead1).toString(),
                             phones.valueAt(i, PhoneTable::SerialNoRead2).toString());
        }
        return rows;
    }

    // Frame bodies received by the simulator since `from`.
    QStringList framesSince(int from) const { return simulator.received.mid(from); }

    static QStringList matching(const QStringList &frames, const QString &prefix, int length)
    {
        QStringList out;
        for (const QString &f : frames) {
            if (f.startsWith(prefix) && f.size() == length)
                out << f;
        }
        return out;
    }

    QStringList tail(int n) const { return log.lines().mid(qMax(0, log.count() - n)); }

    // The result lines since log line `from`.
    QStringList results(int from = 0) const
    {
        QStringList out;
        for (const QString &line : log.lines().mid(from)) {
            if (line.startsWith(QLatin1String("> Done: ")) ||
                line.startsWith(QLatin1String("> FAILED: ")))
                out << line;
        }
        return out;
    }
};
