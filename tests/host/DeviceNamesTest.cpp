#include "DeviceNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
using host::UsbHidInterface;

UsbHidInterface controllerAt (unsigned bus, const std::string& chain, unsigned interfaceNumber = 0)
{
    UsbHidInterface hid;
    hid.vendorId = 0x1CE7;
    hid.productId = 0x000E;
    hid.release = 0x0102;
    hid.interfaceNumber = interfaceNumber;
    hid.port = { bus, chain };
    return hid;
}

// The text between the second '#' and the third: the instance part.
std::string instanceOf (const std::string& path)
{
    const auto first = path.find ('#');
    const auto second = path.find ('#', first + 1);
    const auto third = path.find ('#', second + 1);
    return path.substr (second + 1, third - second - 1);
}

bool endsWith (const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare (text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST (DeviceNames, InterfacePathsAreShapedAsWindowsWritesThem)
{
    const auto path = host::hidInterfacePath (controllerAt (1, "2"));
    EXPECT_EQ (path.rfind ("\\\\?\\hid#vid_1ce7&pid_000e#7&", 0), 0u) << path;
    EXPECT_TRUE (endsWith (path, "&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}")) << path;
    EXPECT_EQ (instanceOf (path).size(), std::string ("7&12345678&0&0000").size()) << path;
    for (char c : path)
        EXPECT_FALSE (c >= 'A' && c <= 'Z') << path;

    auto composite = controllerAt (1, "2", 3);
    composite.composite = true;
    EXPECT_EQ (host::hidInterfacePath (composite).rfind ("\\\\?\\hid#vid_1ce7&pid_000e&mi_03#7&", 0), 0u);

    const auto usb = host::usbDevicePath (controllerAt (1, "1.4"));
    EXPECT_EQ (usb.rfind ("\\\\?\\usb#vid_1ce7&pid_000e#5&", 0), 0u) << usb;
    EXPECT_TRUE (endsWith (usb, "&0&4#{a5dcbf10-6530-11d2-901f-00c04fb951ed}")) << usb;
}

TEST (DeviceNames, TheSamePortGivesTheSamePathsAndAnotherPortOthers)
{
    // Nothing but the port goes into the instance: not the release, not the node.
    auto replugged = controllerAt (1, "2");
    replugged.release = 0x0103;
    EXPECT_EQ (host::hidInterfacePath (controllerAt (1, "2")), host::hidInterfacePath (replugged));
    EXPECT_EQ (host::usbDevicePath (controllerAt (1, "2")), host::usbDevicePath (replugged));

    const std::vector<UsbHidInterface> places = { controllerAt (1, "2"), controllerAt (2, "2"), controllerAt (1, "3"),
                                                  controllerAt (1, "2.1"), controllerAt (1, "21"), controllerAt (12, "1"),
                                                  controllerAt (1, "2", 1) };
    std::set<std::string> hidPaths;
    std::set<std::string> usbPaths;
    for (const auto& place : places)
    {
        hidPaths.insert (host::hidInterfacePath (place));
        usbPaths.insert (host::usbDevicePath (place));
    }
    EXPECT_EQ (hidPaths.size(), places.size());
    EXPECT_EQ (usbPaths.size(), places.size() - 1); // two interfaces of one device share its USB path
}

TEST (DeviceNames, HardwareIdsCarryTheReleaseAsFourHexDigits)
{
    const auto hid = controllerAt (1, "2");
    EXPECT_EQ (host::usbDeviceHardwareIds (hid),
               (std::vector<std::string> { "USB\\VID_1CE7&PID_000E&REV_0102", "USB\\VID_1CE7&PID_000E" }));
    EXPECT_EQ (host::usbInterfaceHardwareIds (hid),
               (std::vector<std::string> { "USB\\VID_1CE7&PID_000E&REV_0102&MI_00", "USB\\VID_1CE7&PID_000E&MI_00" }));
    EXPECT_EQ (host::hidHardwareIds (hid, host::CollectionUsage { 0xFF00, 0x0001 }),
               (std::vector<std::string> { "HID\\VID_1CE7&PID_000E&REV_0102", "HID\\VID_1CE7&PID_000E",
                                           "HID_DEVICE_UP:FF00_U:0001", "HID_DEVICE" }));
    EXPECT_EQ (host::hidHardwareIds (hid, std::nullopt),
               (std::vector<std::string> { "HID\\VID_1CE7&PID_000E&REV_0102", "HID\\VID_1CE7&PID_000E", "HID_DEVICE" }));

    auto lettered = controllerAt (1, "2", 2);
    lettered.release = 0x1A0F;
    lettered.composite = true;
    EXPECT_EQ (host::usbDeviceHardwareIds (lettered)[0], "USB\\VID_1CE7&PID_000E&REV_1A0F");
    EXPECT_EQ (host::hidHardwareIds (lettered, std::nullopt)[0], "HID\\VID_1CE7&PID_000E&REV_1A0F&MI_02");
}

TEST (DeviceNames, AttributeTextIsReadOnlyInTheKernelsFormat)
{
    struct Case
    {
        const char* text;
        uint32_t maximum;
        std::optional<uint32_t> hex, decimal;
    };
    const Case cases[] = {
        { "0102", 0xFFFF, 0x0102, 102 },
        { "0102\n", 0xFFFF, 0x0102, 102 },
        { " 1", 0xFF, 0x01, 1 }, // bNumInterfaces is padded to two places
        { "1ce7", 0xFFFF, 0x1CE7, std::nullopt },
        { "FFFF", 0xFFFF, 0xFFFF, std::nullopt },
        { "10000", 0xFFFF, std::nullopt, 10000 },
        { "ffffffff", 0xFFFFFFFF, 0xFFFFFFFF, std::nullopt },
        { "123456789", 0xFFFFFFFF, std::nullopt, 123456789 },
        { "4294967296", 0xFFFFFFFF, std::nullopt, std::nullopt },
        { "fffffffff", 0xFFFFFFFF, std::nullopt, std::nullopt },
        { "", 0xFFFF, std::nullopt, std::nullopt },
        { "  ", 0xFFFF, std::nullopt, std::nullopt },
        { "-1", 0xFFFF, std::nullopt, std::nullopt },
        { "0x12", 0xFFFF, std::nullopt, std::nullopt },
        { "12 34", 0xFFFF, std::nullopt, std::nullopt },
        { nullptr, 0xFFFF, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const std::string shown = c.text == nullptr ? "(none)" : c.text;
        EXPECT_EQ (host::parseHexAttribute (c.text, c.maximum), c.hex) << '"' << shown << '"';
        EXPECT_EQ (host::parseDecimalAttribute (c.text, c.maximum), c.decimal) << '"' << shown << '"';
    }
}

TEST (DeviceNames, PortChainsAreDottedPortNumbersOfBoundedDepth)
{
    EXPECT_EQ (host::parsePortChain ("2"), "2");
    EXPECT_EQ (host::parsePortChain ("1.4.3\n"), "1.4.3");
    EXPECT_EQ (host::parsePortChain ("1.2.3.4.5.6.7"), "1.2.3.4.5.6.7");
    for (const char* refused : { "", "1.", ".1", "1..2", "1.2.3.4.5.6.7.8", "1/2", "../x", "1234", "a", "1 .2" })
        EXPECT_EQ (host::parsePortChain (refused), std::nullopt) << '"' << refused << '"';
    EXPECT_EQ (host::parsePortChain (nullptr), std::nullopt);
}
} // namespace
