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

// Single steps of an arrival, for a source that tells them in an order of
// its own. Each is sent as the system sends it: a recipient on the calling
// thread handles it at once, one on another thread before the call returns
// (unless that thread is not responding), so each sees the machine as it is
// at its step.
void announceNodesChangedAnswered();
void announceUsbInterfaceArrivalAnswered (const std::string& usbInterfacePath);
void announceHidInterfaceArrivalAnswered (const std::string& hidInterfacePath);
} // namespace seam
