/*
 * Drives a KnownInterfaces registry through made-up listings, removals and arrivals of hidraw
 * nodes, and checks what it reports afterwards. A listing is a full snapshot: what it leaves out
 * stops being present but stays remembered, so queries with true give what is present and queries
 * with false also give what was seen before. Removals and arrivals change presence between
 * listings. The nodes come from controller(), and the tests compare interface paths, hardware IDs
 * and devInst numbers before and after each step.
 */
#include "KnownInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using host::KnownInterfaces;
using host::HidrawNode;

const std::vector<unsigned char> kControllerDescriptor = { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01,
                                                           0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,
                                                           0x81, 0x02, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                                           0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0 };

// A controller on port 1-<port>, its HID device numbered `sequence` as the kernel numbers each plugging.
HidrawNode controller (const std::string& port, int sequence, uint16_t release = 0x0102, unsigned interfaceNumber = 0)
{
    // The paths nest as in sysfs. Port "2", sequence 1 and interface 0 give 1-2, then 1-2:1.0
    // below it, then 0003:1CE7:000E.0001, then hidraw/hidraw1. Only the last two and the devnode
    // depend on the sequence; the identity does not, so a replugged controller gets new
    // directories under the same identity.
    HidrawNode node;
    const std::string usb = "/sys/devices/pci0000:00/usb1/1-" + port;
    const std::string interface = usb + "/1-" + port + ":1." + std::to_string (interfaceNumber);
    node.usbSyspath = usb;
    node.interfaceSyspath = interface;
    // The three zeros are fixed, so the suffix has its four digits only for sequences 0 to 9.
    node.hidSyspath = interface + "/0003:1CE7:000E.000" + std::to_string (sequence);
    node.syspath = node.hidSyspath + "/hidraw/hidraw" + std::to_string (sequence);
    node.devnode = "/dev/hidraw" + std::to_string (sequence);
    node.identity.vendorId = 0x1CE7;
    node.identity.productId = 0x000E;
    node.identity.release = release;
    node.identity.interfaceNumber = interfaceNumber;
    node.identity.port = { 1, port };
    node.reportDescriptor = kControllerDescriptor;
    return node;
}

// Keeps the order of the nodes, so comparing two results checks the order as well as the numbers.
std::vector<DWORD> devInsts (const std::vector<seam::DeviceNode>& nodes)
{
    std::vector<DWORD> numbers;
    for (const auto& node : nodes)
        numbers.push_back (node.devInst);
    return numbers;
}

// Compares only the first hardware ID of each node, the one these tests expect to carry the
// release. A match further down a node's list does not count.
bool lists (const std::vector<seam::DeviceNode>& nodes, const std::string& hardwareId)
{
    return std::any_of (nodes.begin(), nodes.end(), [&] (const seam::DeviceNode& node)
                        { return ! node.hardwareIds.empty() && node.hardwareIds[0] == hardwareId; });
}

TEST (KnownInterfaces, AListingNamesEachInterfaceAndItsThreeNodes)
{
    KnownInterfaces registry;
    const auto node = controller ("2", 1);
    registry.listed ({ node });
    // The expected path is computed from the same identity, so this checks that registry and
    // helper agree, not how the path is spelled.
    const auto path = host::hidInterfacePath (node.identity);
    EXPECT_EQ (registry.interfacePaths (true), std::vector<std::string> { path });
    ASSERT_TRUE (registry.presentNodeAt (path));
    EXPECT_EQ (registry.presentNodeAt (path)->devnode, "/dev/hidraw1");

    std::string upper = path;
    std::transform (upper.begin(), upper.end(), upper.begin(), [] (unsigned char c) { return char (std::toupper (c)); });
    EXPECT_TRUE (registry.presentNodeAt (upper)) << "interface paths are compared without regard to case";

    const auto nodes = registry.deviceNodes (true);
    ASSERT_EQ (nodes.size(), 3u);
    EXPECT_TRUE (lists (nodes, "USB\\VID_1CE7&PID_000E&REV_0102"));
    EXPECT_TRUE (lists (nodes, "USB\\VID_1CE7&PID_000E&REV_0102&MI_00"));
    EXPECT_TRUE (lists (nodes, "HID\\VID_1CE7&PID_000E&REV_0102"));
    // The usage ID is expected on the HID node alone, picked out by its prefix, and may stand
    // anywhere in that node's list.
    for (const auto& listed : nodes)
    {
        if (listed.hardwareIds[0].rfind ("HID\\", 0) == 0)
        {
            EXPECT_NE (std::find (listed.hardwareIds.begin(), listed.hardwareIds.end(), "HID_DEVICE_UP:FF00_U:0001"),
                       listed.hardwareIds.end());
        }
    }
    for (DWORD devInst : devInsts (nodes))
        EXPECT_TRUE (registry.presenceOf (devInst)) << devInst;
}

TEST (KnownInterfaces, ARepluggedControllerKeepsItsPathAndNodeNumbersAndShowsItsNewRelease)
{
    KnownInterfaces registry;
    registry.listed ({ controller ("2", 1) });
    const auto before = registry.deviceNodes (true);
    // An empty listing means that nothing is plugged in now.
    registry.listed ({});
    EXPECT_TRUE (registry.interfacePaths (true).empty());
    EXPECT_EQ (registry.interfacePaths (false).size(), 1u) << "an interface seen before is still listed without DIGCF_PRESENT";
    EXPECT_TRUE (registry.deviceNodes (true).empty());
    for (DWORD devInst : devInsts (before))
        EXPECT_FALSE (registry.presenceOf (devInst));

    // Same port, but sequence 2 and release 0x0103: the directory and devnode are new while the
    // port is not, so the old entry must be taken up again with its details refreshed.
    registry.listed ({ controller ("2", 2, 0x0103) });
    const auto after = registry.deviceNodes (true);
    EXPECT_EQ (devInsts (after), devInsts (before));
    EXPECT_TRUE (lists (after, "USB\\VID_1CE7&PID_000E&REV_0103"));
    EXPECT_FALSE (lists (after, "USB\\VID_1CE7&PID_000E&REV_0102"));
    // Equal lists show that the replug added no second entry beside the remembered one.
    EXPECT_EQ (registry.interfacePaths (true), registry.interfacePaths (false));
    EXPECT_EQ (registry.presentNodeAt (registry.interfacePaths (true)[0])->devnode, "/dev/hidraw2");
}

TEST (KnownInterfaces, AnotherPortGivesAnotherPathAndNewNumbersThatAreNeverReused)
{
    KnownInterfaces registry;
    registry.listed ({ controller ("2", 1) });
    const auto first = devInsts (registry.deviceNodes (true));
    // This snapshot lacks port 2, so only the three nodes of port 3 are present, while the
    // registry remembers 3 + 3 = 6.
    registry.listed ({ controller ("3", 2) });
    const auto second = devInsts (registry.deviceNodes (true));
    ASSERT_EQ (second.size(), 3u);
    for (DWORD devInst : second)
        EXPECT_EQ (std::count (first.begin(), first.end(), devInst), 0) << devInst;
    EXPECT_EQ (registry.interfacePaths (false).size(), 2u);
    EXPECT_EQ (registry.deviceNodes (false).size(), 6u);
}

TEST (KnownInterfaces, AnAnnouncedRemovalHoldsThoughSysfsStillShowsTheNode)
{
    KnownInterfaces registry;
    const auto node = controller ("2", 1);
    registry.listed ({ node });
    const auto usbDevInst = registry.deviceNodes (true)[0].devInst;

    const auto paths = registry.departed (node.syspath);
    ASSERT_TRUE (paths);
    EXPECT_EQ (paths->hid, host::hidInterfacePath (node.identity));
    EXPECT_EQ (paths->usb, host::usbDevicePath (node.identity));
    // The kernel sends the removal before it takes the directory away: a
    // listing in between must not bring the controller back.
    registry.listed ({ node });
    EXPECT_TRUE (registry.interfacePaths (true).empty());
    EXPECT_FALSE (registry.presentNodeAt (paths->hid));
    EXPECT_FALSE (registry.presenceOf (usbDevInst));

    // Once sysfs has dropped it, the same directory may come again.
    registry.listed ({});
    registry.listed ({ node });
    EXPECT_EQ (registry.interfacePaths (true).size(), 1u);

    // An arrival the monitor saw counts at once, even for the same directory.
    registry.departed (node.syspath);
    // The identity is unchanged, so the arrival must give back the same path the removal gave.
    EXPECT_EQ (registry.arrived (node).hid, paths->hid);
    EXPECT_TRUE (registry.presentNodeAt (paths->hid));
    // The arrival has to cancel the earlier removal for good, or this listing would hide the node
    // again.
    registry.listed ({ node });
    EXPECT_TRUE (registry.presentNodeAt (paths->hid));

    EXPECT_FALSE (registry.departed ("/sys/devices/elsewhere/hidraw9")) << "nothing was known there";
}

TEST (KnownInterfaces, OneInterfaceOfADeviceGoingLeavesTheDeviceNodeWhileAnotherStays)
{
    KnownInterfaces registry;
    // Both nodes share the USB directory 1-2 and differ below it, in 1-2:1.0 and 1-2:1.1, which is
    // why they share one USB device node.
    auto first = controller ("2", 1, 0x0102, 0);
    auto second = controller ("2", 2, 0x0102, 1);
    first.identity.composite = second.identity.composite = true;
    registry.listed ({ first, second });
    EXPECT_EQ (registry.interfacePaths (true).size(), 2u);
    ASSERT_EQ (registry.deviceNodes (true).size(), 5u); // one USB device, two interfaces, two HID devices

    // Takes away the second interface and its HID device, 5 - 2 = 3; the USB node stays because
    // the first interface still hangs from it.
    registry.departed (second.syspath);
    const auto nodes = registry.deviceNodes (true);
    EXPECT_EQ (nodes.size(), 3u);
    EXPECT_TRUE (lists (nodes, "USB\\VID_1CE7&PID_000E&REV_0102"));
    EXPECT_TRUE (lists (nodes, "USB\\VID_1CE7&PID_000E&REV_0102&MI_00"));
    EXPECT_FALSE (lists (nodes, "USB\\VID_1CE7&PID_000E&REV_0102&MI_01"));
}
} // namespace
