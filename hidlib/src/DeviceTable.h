// The device table: finding the controllers among the HID interfaces,
// numbering them, and keeping the numbers while readers run.
#pragma once

#include "LibraryState.h"

#include <string>

namespace hidbridge
{
using DeviceList = std::vector<std::unique_ptr<DeviceEntry>>;

// The interface path names vendor A's product 000E, as Windows writes it.
bool isControllerPath (const std::string& path);

// Every controller the system lists, opened for queries. False, with an empty list, on failure.
bool enumerateDevices (DeviceList& list);

// Closes every entry and empties the list.
void releaseDeviceList (DeviceList& list);

// Brings deviceList, deviceTypes and the readers up to date. Called with tableLock held.
void refreshDevices (LibraryState& state);

// Empties deviceList (under listLock) and closes what it held. Called with tableLock held.
void releaseTable (LibraryState& state);
} // namespace hidbridge
