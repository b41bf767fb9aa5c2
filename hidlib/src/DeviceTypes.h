// The device-type table: the USB vendor and product ID of each device type,
// and the types that the driver and audio queries name.
#pragma once

#include <cstdint>
#include <string>

namespace hidbridge
{
constexpr int kTypeWlx5151 = 1;        // CDC, audio, MIDI and ASIO drivers; an ASIO channel table
constexpr int kTypeWlx5151Sibling = 2; // the same driver set, no ASIO channel table
constexpr int kTypeZqt818 = 3;         // ASIO and MIDI drivers; an ASIO channel table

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

// "PID_pppp", the type's product ID in upper-case hexadecimal as device paths
// carry it; empty for a type the table does not name.
std::string productIdText (int type);
} // namespace hidbridge
