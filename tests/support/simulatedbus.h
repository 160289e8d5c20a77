#pragma once

// The in-process simulator behind both serial links, on virtual time, with
// the log and scripted dialogs a session or a window reports through.
#include "support/fakeclock.h"
#include "common/operationlog.h"
#include "sim/qbxsimulator.h"
#include "support/scripteddialogs.h"
#include "sim/simlink.h"

#include <QList>

struct SimulatedBus {
    FakeClock clock;
    OperationLog log;
    sim::QbxSimulator simulator;
    sim::SimLink port{simulator, clock};
    sim::SimLink scanPort{simulator, clock};
    ScriptedDialogs dialogs;

    // The COM ports that exist; the simulator's box answers on COM7.
    explicit SimulatedBus(const QList<int> &ports = {7})
    {
        for (sim::SimLink *link : {&port, &scanPort}) {
            link->setPorts(ports, ports);
            link->setSimulatorPort(7);
        }
    }
};
