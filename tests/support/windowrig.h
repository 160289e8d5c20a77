#pragma once

// The main window with its settings dialog on the in-process simulator (the
// interface box on COM7; COM3 exists too), on virtual time.
#include "ui/mainwindow.h"
#include "support/recordingplatformservices.h"
#include "ui/settingsdialog.h"
#include "support/simulatedbus.h"

#include <memory>

struct WindowRig : SimulatedBus {
    RecordingPlatformServices platform;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm3> form3;

    // Builds the window; `settingsPath` empty keeps the settings in memory.
    // Without `updateKeys` every update is refused.
    WindowRig() : SimulatedBus({3, 7}) {}

    // `packaged`: installed by a package manager, which brings the updates.
    void open(const QString &settingsPath = QString(), const QString &programFolder = QString(),
              const QStringList &updateKeys = {}, bool packaged = false)
    {
        form = std::make_unique<TForm1>(MainWindowServices{log, clock, port, scanPort, dialogs,
                                                           platform, settingsPath, programFolder,
                                                           updateKeys, packaged});
        form3 = std::make_unique<TForm3>(
            SettingsDialogServices{form->settings(), {}, dialogs, log, nullptr}, form.get());
        form->setDialogs(form3.get(), nullptr, nullptr);
    }
};
