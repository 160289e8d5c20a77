#pragma once

// A bus session on the in-process simulator, on virtual time: a whole
// installation is found, written and read in milliseconds. The simulator's
// box and door stations answer on COM7, which the session has chosen.
#include "engine/bussession.h"
#include "support/simulatedbus.h"

#include <QStringList>

struct BusRig : SimulatedBus {
    BusSession session{log, clock, port, scanPort, dialogs};

    BusRig()
    {
        session.scan().cbPortDropDown();
        session.choosePort(7);
    }

    // Door stations as simulator lines ("main 74565 type=A00 ...").
    bool addStations(const QStringList &lines)
    {
        for (const QString &line : lines) {
            sim::Station station;
            if (!sim::Station::parse(line, station))
                return false;
            simulator.addStation(station);
        }
        return true;
    }

    // Find devices, to its end.
    bool find(qint64 limitMs = 60000)
    {
        session.btnFindMAINClick();
        return clock.advanceUntil([this]() { return !session.searchRunning(); }, limitMs);
    }

    // Nothing holds the bus: no search, operation, drain or reset.
    bool idle() const { return session.idle(); }
    bool runToIdle(qint64 limitMs = 300000, qint64 stepMs = 5)
    {
        return clock.advanceUntil([this]() { return idle(); }, limitMs, stepMs);
    }

    // A door station's memory from `from` (read address), `chars` hex digits.
    QString memoryOf(quint32 serial, quint32 from = 0x8400, int chars = 512)
    {
        const sim::Station *s = simulator.station(serial);
        if (!s)
            return QString();
        return QString::fromLatin1(s->memory.mid(int(from - 0x8400), chars / 2).toHex().toUpper());
    }
};
