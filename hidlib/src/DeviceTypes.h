// The device-type table: the USB vendor and product ID of each device type.
#pragma once

#include <cstdint>
#include <string>

namespace hidbridge
{
struct DeviceType
{
    int type;
    uint16_t vendorId;
    uint16_t productId;
};

// The row of `type`, or null for a type the table does not name.
const DeviceType* findDeviceType (int type);

// "USB\VID_vvvv&PID_pppp&REV_": the hardware ID of the type up to its revision.
std::string hardwareIdPrefix (const DeviceType& row);
} // namespace hidbridge
