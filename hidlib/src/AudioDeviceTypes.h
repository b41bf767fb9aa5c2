// The device types of the device-type table that the driver and audio
// queries name, and how their product IDs appear in device paths.
#pragma once

#include <string>

namespace hidbridge
{
constexpr int kTypeWlx5151 = 1;        // CDC, audio, MIDI and ASIO drivers; an ASIO channel table
constexpr int kTypeWlx5151Sibling = 2; // the same driver set, no ASIO channel table
constexpr int kTypeZqt818 = 3;         // ASIO and MIDI drivers; an ASIO channel table

// "PID_pppp", the type's product ID in upper-case hexadecimal as device paths carry it.
std::string productIdText (int type);
} // namespace hidbridge
