// The host's USB HID interfaces as udev and sysfs describe them: each hidraw
// node with its HID device, USB interface and USB device, and the HID
// device's report descriptor. Nodes of other buses are left out.
#pragma once

#include "DeviceNames.h"
#include "Udev.h"

#include <optional>
#include <string>
#include <vector>

namespace host
{
struct HidrawNode
{
    std::string syspath;          // the hidraw node's sysfs directory
    std::string devnode;          // /dev/hidrawN
    std::string hidSyspath;       // the HID device
    std::string interfaceSyspath; // the USB interface
    std::string usbSyspath;       // the USB device
    UsbHidInterface identity;
    std::vector<unsigned char> reportDescriptor; // empty when sysfs did not give it
};

// Every USB hidraw node there is now.
std::vector<HidrawNode> listHidrawNodes (udev& context);
// One hidraw node from its udev device (an enumeration's or a monitor's).
std::optional<HidrawNode> describeHidrawNode (udev_device& hidraw);

// Whether a sysfs directory is still there.
bool sysfsPresent (const std::string& syspath);
// Whether the USB device at `usbSyspath` is there and still the same vendor's product.
bool usbDevicePresent (udev& context, const std::string& usbSyspath, uint16_t vendorId, uint16_t productId);
// The report descriptor through the node's own ioctls, for a kernel without sysfs' copy.
std::vector<unsigned char> reportDescriptorOfNode (int fd);
} // namespace host
