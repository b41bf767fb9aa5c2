// One plugging of an emulated HID device into a port of bus 1, as sysfs
// shows it: the USB device, its interface, the HID device and the hidraw
// node, with the attributes and properties a kernel gives them.
#pragma once

#include "emulated/HidrawProfile.h"

#include <string>
#include <vector>

namespace emulated::detail
{
struct Plugging
{
    int port = 0;
    std::string usbDevice; // "/sys/devices/.../usb1/1-2"
    std::string usbInterface;
    std::string hidDevice;
    std::string hidraw;
    std::string devnode;   // "/dev/hidraw0"
    std::string phys;      // the HID physical path, "usb-0000:00:14.0-2/input0"
    // umockdev's text for each of the four, parents first: each is added
    // on its own, with its own uevent.
    std::vector<std::string> descriptions;
};

// The kernel's names for this plugging: the hidraw node's number, the HID
// device's instance, the USB device's number on its bus.
struct KernelNames
{
    int hidrawNumber = 0;
    int hidInstance = 0;
    int usbDeviceNumber = 0;
};

Plugging describePlugging (const HidrawProfile& profile, const std::string& rootHub, int port, const KernelNames& names);
} // namespace emulated::detail
