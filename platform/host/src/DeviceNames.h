// The names Windows gives a USB HID interface and the device nodes around
// it, built from what sysfs tells about the device: interface paths, the USB
// device's interface path and the nodes' hardware IDs. Pure text work; the
// parsers take sysfs attribute text, which the device partly controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host
{
// Where a USB device sits: bus number and the port chain below the root hub
// (sysfs devpath, "2" or "1.4"). A device re-plugged into the same port sits
// at the same place.
struct UsbPort
{
    unsigned busNumber = 0;
    std::string portChain;
};

// One HID interface of a USB device.
struct UsbHidInterface
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t release = 0; // bcdDevice
    unsigned interfaceNumber = 0;
    bool composite = false; // the device has more than one interface
    UsbPort port;
};

// The top-level collection's usage, when the descriptor could be read.
struct CollectionUsage
{
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

// "\\?\hid#vid_xxxx&pid_xxxx[&mi_xx]#7&<port instance>&0&0000#{hid class}", lower case.
std::string hidInterfacePath (const UsbHidInterface& hid);
// "\\?\usb#vid_xxxx&pid_xxxx#5&<port instance>&0&<port>#{usb device class}", lower case.
std::string usbDevicePath (const UsbHidInterface& hid);

std::vector<std::string> usbDeviceHardwareIds (const UsbHidInterface& hid);
std::vector<std::string> usbInterfaceHardwareIds (const UsbHidInterface& hid);
std::vector<std::string> hidHardwareIds (const UsbHidInterface& hid, const std::optional<CollectionUsage>& usage);

// sysfs attribute text. Each refuses anything but the format the kernel
// writes (surrounding blanks aside) and values past `maximum`.
std::optional<uint32_t> parseHexAttribute (const char* text, uint32_t maximum);
std::optional<uint32_t> parseDecimalAttribute (const char* text, uint32_t maximum);
// A port chain: port numbers joined by dots, at most the USB tree's depth.
std::optional<std::string> parsePortChain (const char* text);
} // namespace host
