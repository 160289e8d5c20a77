#pragma once

#include "tables/devicetable.h"

// The demo installation as a technician sets it up after Find devices: the
// MAIN with 10 buttons, EXT 703710 with 16, EXT 703711 (too old for the
// layouts) left out. False when a door station is missing.
inline bool SetDemoButtonCounts(DeviceTable &devices)
{
    for (const auto &[serial, keys] : {std::pair{74565, 10}, {703710, 16}}) {
        if (!devices.locate(DeviceTable::SerialNo, serial) ||
            !SetFieldValue(devices, DeviceTable::DeviceKeyNo, keys))
            return false;
    }
    return devices.locate(DeviceTable::SerialNo, 703711) &&
           SetFieldValue(devices, DeviceTable::DeviceActive, false);
}
