#include "ui/buttonstate.h"

ButtonStates ComputeButtonStates(const ButtonInputs &in)
{
    ButtonStates s;
    const bool ready =
        in.deviceRows > 0 && !in.portText.isEmpty() && in.portText != QLatin1String("offline");
    // The bus buttons also need the port itself: a closed or lost port
    // leaves only Scan Port and Find devices, which opens it again.
    const bool portUsable = in.busPortOpen && !in.busPortLost;
    const bool busReady = ready && portUsable;
    s.readSN = busReady;
    s.import = ready;
    s.params = busReady && in.currentDeviceIsMain;
    s.option = ready && in.currentDeviceIsMain;
    s.sendSN = busReady && in.phoneRows > 0;
    s.exportList = ready && in.phoneRows > 0;
    s.editTXT = s.renameTXT = s.deleteTXT = in.programmingFiles > 0 || in.testFiles > 0;
    // A lost port comes back only through a scan that finds the box on it:
    // that scan has opened the port.
    s.findDevices = in.interfaceFound && !in.busPortLost && !in.scanRunning;

    if (in.busBusy) {
        // Only the running operation's Abort can be pressed.
        s.readSN = in.abortReadSN;
        s.sendSN = in.abortSendSN;
        s.params = in.abortParams;
        s.option = false;
        s.findDevices = false;
    }

    const QString notReady = in.deviceRows == 0
                                 ? ButtonReason::FindDevicesFirst
                                 : (!portUsable || !ready ? ButtonReason::PortNotOpen : QString());
    const QString why = in.busBusy ? ButtonReason::BusBusy : notReady;
    s.readSNWhy = s.readSN ? QString() : why;
    s.paramsWhy = s.params ? QString() : why.isEmpty() ? ButtonReason::NotMain : why;
    s.sendSNWhy = s.sendSN ? QString() : why.isEmpty() ? ButtonReason::NoPhones : why;
    if (!s.findDevices) {
        s.findDevicesWhy = in.busBusy       ? ButtonReason::BusBusy
                           : in.busPortLost ? ButtonReason::PortLost
                                            : ButtonReason::ScanPortFirst;
    }
    return s;
}
