#pragma once

// The main window with its settings dialog on the in-process simulator (the
// interface box on COM7; COM3 exists too), on virtual time.
#include "fakeclock.h"
#include "mainwindow.h"
#include "operationlog.h"
#include "qbxsimulator.h"
#include "recordingplatformservices.h"
#include "scripteddialogs.h"
#include "settingsdialog.h"
#include "simlink.h"

#include <memory>

struct WindowRig {
    FakeClock clock;
    OperationLog log;
    sim::QbxSimulator simulator;
    sim::SimLink port{simulator, clock};
    sim::SimLink scanPort{simulator, clock};
    ScriptedDialogs dialogs;
    RecordingPlatformServices platform;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm3> form3;

    // Builds the window; `settingsPath` empty keeps the settings in memory.
    void open(const QString &settingsPath = QString(), const QString &programFolder = QString())
    {
        form = std::make_unique<TForm1>(MainWindowServices{log, clock, port, scanPort, dialogs,
                                                           platform, settingsPath, programFolder});
        form3 = std::make_unique<TForm3>(
            SettingsDialogServices{form->settings(), {}, dialogs, log, nullptr}, form.get());
        form->setDialogs(form3.get(), nullptr, nullptr);
        for (sim::SimLink *link : {&port, &scanPort}) {
            link->setPorts({3, 7}, {3, 7});
            link->setSimulatorPort(7);
        }
    }
};
