#pragma once

#include <QString>

// What the button-state rule looks at.
struct ButtonInputs {
    int deviceRows = 0;
    QString portText; // the selected entry of the port list; empty when none
    bool currentDeviceIsMain = false;
    int phoneRows = 0;
    int programmingFiles = 0;
    int testFiles = 0;
    // The bus port: open (Find devices opened it), and whether it failed
    // since the last Scan Port that found the interface box.
    bool busPortOpen = true;
    bool busPortLost = false;
    // The last Scan Port found the interface box; a scan still runs.
    bool interfaceFound = true;
    bool scanRunning = false;
    // Something holds the bus (a search, an operation, its drain or its
    // reset), and which buttons show its "Abort".
    bool busBusy = false;
    bool abortReadSN = false;
    bool abortSendSN = false;
    bool abortParams = false;
};

struct ButtonStates {
    bool readSN = false;
    bool import = false;
    bool params = false;
    bool option = false;
    bool sendSN = false;
    bool exportList = false;
    bool editTXT = false;
    bool renameTXT = false;
    bool deleteTXT = false;
    bool findDevices = false;
    // Why a bus button is disabled, for its tooltip; empty when enabled.
    QString readSNWhy;
    QString sendSNWhy;
    QString paramsWhy;
    QString findDevicesWhy;

    bool operator==(const ButtonStates &o) const
    {
        return readSN == o.readSN && import == o.import && params == o.params &&
               option == o.option && sendSN == o.sendSN && exportList == o.exportList &&
               editTXT == o.editTXT && renameTXT == o.renameTXT && deleteTXT == o.deleteTXT &&
               findDevices == o.findDevices && readSNWhy == o.readSNWhy &&
               sendSNWhy == o.sendSNWhy && paramsWhy == o.paramsWhy &&
               findDevicesWhy == o.findDevicesWhy;
    }
};

// Tooltips of disabled bus buttons.
namespace ButtonReason
{
inline const QString FindDevicesFirst = QStringLiteral("Find devices first");
inline const QString PortNotOpen = QStringLiteral("The bus port is not open");
inline const QString ScanPortFirst = QStringLiteral("Scan Port first");
inline const QString PortLost = QStringLiteral("The bus port was lost: Scan Port first");
inline const QString BusBusy = QStringLiteral("Another operation holds the bus");
inline const QString NotMain = QStringLiteral("Choose the MAIN door station's row");
inline const QString NoPhones = QStringLiteral("The phone table is empty");
} // namespace ButtonReason

ButtonStates ComputeButtonStates(const ButtonInputs &in);
