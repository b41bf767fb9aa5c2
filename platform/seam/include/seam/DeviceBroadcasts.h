// What a device source tells the windows of the process when a USB HID
// device comes and goes: the same WM_DEVICECHANGE sequences for every source.
#pragma once

#include <string>

namespace seam
{
// Node changes around one USB device arrival and one HID interface arrival.
void announceArrival (const std::string& usbInterfacePath, const std::string& hidInterfacePath);
// The HID interface's, then the USB device's removal, then node changes.
void announceRemoval (const std::string& hidInterfacePath, const std::string& usbInterfacePath);
} // namespace seam
