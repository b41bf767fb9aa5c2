#include "HidrawNodes.h"

#include "ReportDescriptor.h"

#include "UniqueFd.h"

#include <linux/hidraw.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host
{
namespace
{
constexpr char kHidrawSubsystem[] = "hidraw";
constexpr char kDevnodePrefix[] = "/dev/hidraw";
constexpr size_t kMaxDevnodeDigits = 6;
constexpr uint32_t kMaxUsbId = 0xFFFF;
constexpr uint32_t kMaxInterfaceNumber = 0xFF;
constexpr uint32_t kMaxBusNumber = 0xFFFF;

const char* attribute (udev_device* device, const char* name)
{
    return device == nullptr ? nullptr : udev_device_get_sysattr_value (device, name);
}

// Only the node names the kernel gives hidraw devices: nothing the device
// or the environment writes can point the opener elsewhere.
bool isHidrawDevnode (const char* devnode)
{
    if (devnode == nullptr || std::strncmp (devnode, kDevnodePrefix, sizeof kDevnodePrefix - 1) != 0)
        return false;
    const char* digits = devnode + sizeof kDevnodePrefix - 1;
    const size_t count = std::strlen (digits);
    if (count == 0 || count > kMaxDevnodeDigits)
        return false;
    for (size_t k = 0; k < count; ++k)
        if (digits[k] < '0' || digits[k] > '9')
            return false;
    return true;
}

// sysfs' copy of the descriptor; empty when it is missing or too long to be one.
std::vector<unsigned char> readSysfsDescriptor (const std::string& hidSyspath)
{
    const std::string file = hidSyspath + "/report_descriptor";
    UniqueFd fd (::open (file.c_str(), O_RDONLY | O_CLOEXEC));
    if (! fd.valid())
        return {};
    // One byte more than any descriptor, to see one that is too long.
    std::vector<unsigned char> bytes (kMaxReportDescriptorBytes + 1);
    size_t have = 0;
    while (have < bytes.size())
    {
        const ssize_t got = ::read (fd.get(), bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        have += size_t (got);
    }
    if (have > kMaxReportDescriptorBytes)
        return {};
    bytes.resize (have);
    return bytes;
}
} // namespace

std::optional<HidrawNode> describeHidrawNode (udev_device& hidraw)
{
    HidrawNode node;
    const char* syspath = udev_device_get_syspath (&hidraw);
    const char* devnode = udev_device_get_devnode (&hidraw);
    if (syspath == nullptr || ! isHidrawDevnode (devnode))
        return std::nullopt;
    node.syspath = syspath;
    node.devnode = devnode;

    // Parents belong to their child: none is unreferenced here.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype (&hidraw, "hid", nullptr);
    udev_device* usbInterface = udev_device_get_parent_with_subsystem_devtype (&hidraw, "usb", "usb_interface");
    udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype (&hidraw, "usb", "usb_device");
    if (hid == nullptr || usbInterface == nullptr || usbDevice == nullptr)
        return std::nullopt; // not on USB
    const char* hidSyspath = udev_device_get_syspath (hid);
    const char* interfaceSyspath = udev_device_get_syspath (usbInterface);
    const char* usbSyspath = udev_device_get_syspath (usbDevice);
    if (hidSyspath == nullptr || interfaceSyspath == nullptr || usbSyspath == nullptr)
        return std::nullopt;
    node.hidSyspath = hidSyspath;
    node.interfaceSyspath = interfaceSyspath;
    node.usbSyspath = usbSyspath;

    const auto vendorId = parseHexAttribute (attribute (usbDevice, "idVendor"), kMaxUsbId);
    const auto productId = parseHexAttribute (attribute (usbDevice, "idProduct"), kMaxUsbId);
    const auto release = parseHexAttribute (attribute (usbDevice, "bcdDevice"), kMaxUsbId);
    const auto busNumber = parseDecimalAttribute (attribute (usbDevice, "busnum"), kMaxBusNumber);
    const auto portChain = parsePortChain (attribute (usbDevice, "devpath"));
    const auto interfaceNumber = parseHexAttribute (attribute (usbInterface, "bInterfaceNumber"), kMaxInterfaceNumber);
    if (! vendorId || ! productId || ! release || ! busNumber || ! portChain || ! interfaceNumber)
        return std::nullopt;
    // A device that does not say how many interfaces it has is taken for a single one.
    const auto interfaceCount = parseDecimalAttribute (attribute (usbDevice, "bNumInterfaces"), kMaxInterfaceNumber);

    auto& identity = node.identity;
    identity.vendorId = static_cast<uint16_t> (*vendorId);
    identity.productId = static_cast<uint16_t> (*productId);
    identity.release = static_cast<uint16_t> (*release);
    identity.interfaceNumber = *interfaceNumber;
    identity.composite = interfaceCount.value_or (1) > 1;
    identity.port = { *busNumber, *portChain };
    node.reportDescriptor = readSysfsDescriptor (node.hidSyspath);
    return node;
}

std::vector<HidrawNode> listHidrawNodes (udev& context)
{
    std::vector<HidrawNode> nodes;
    UdevEnumeration enumeration (udev_enumerate_new (&context));
    if (! enumeration || udev_enumerate_add_match_subsystem (enumeration.get(), kHidrawSubsystem) < 0
        || udev_enumerate_scan_devices (enumeration.get()) < 0)
        return nodes;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumeration.get()))
    {
        UdevDevice hidraw (udev_device_new_from_syspath (&context, udev_list_entry_get_name (entry)));
        if (! hidraw)
            continue; // gone since the scan
        if (auto node = describeHidrawNode (*hidraw))
            nodes.push_back (std::move (*node));
    }
    return nodes;
}

bool sysfsPresent (const std::string& syspath)
{
    // A plain look: cheaper than udev's device object, asked at every open.
    return ::access (syspath.c_str(), F_OK) == 0;
}

bool usbDevicePresent (udev& context, const std::string& usbSyspath, uint16_t vendorId, uint16_t productId)
{
    UdevDevice device (udev_device_new_from_syspath (&context, usbSyspath.c_str()));
    if (! device)
        return false;
    return parseHexAttribute (attribute (device.get(), "idVendor"), kMaxUsbId) == vendorId
           && parseHexAttribute (attribute (device.get(), "idProduct"), kMaxUsbId) == productId;
}

std::vector<unsigned char> reportDescriptorOfNode (int fd)
{
    int size = 0;
    if (::ioctl (fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size_t (size) > kMaxReportDescriptorBytes
        || size > HID_MAX_DESCRIPTOR_SIZE)
        return {};
    hidraw_report_descriptor descriptor {};
    descriptor.size = static_cast<__u32> (size);
    if (::ioctl (fd, HIDIOCGRDESC, &descriptor) < 0)
        return {};
    return std::vector<unsigned char> (descriptor.value, descriptor.value + size);
}
} // namespace host
