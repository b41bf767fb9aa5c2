// What a device source tells the windows of the process when a USB HID
// device comes and goes: the same WM_DEVICECHANGE sequences for every source.
#pragma once

#include <string>

namespace seam
{
// A USB device has arrived: node changes, then its USB device interface.
void announceUsbArrival (const std::string& usbInterfacePath);
// Its HID interface has been made, after the USB device's arrival: node
// changes, then the HID interface.
void announceHidArrival (const std::string& hidInterfacePath);
// Both steps in a row, for a source that learns of the device once its HID
// interface is there.
void announceArrival (const std::string& usbInterfacePath, const std::string& hidInterfacePath);
// The HID interface's, then the USB device's removal, then node changes.
void announceRemoval (const std::string& hidInterfacePath, const std::string& usbInterfacePath);
} // namespace seam
