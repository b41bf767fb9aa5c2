// What the process has learnt of the host's HID interfaces: which interface
// path stands for which hidraw node now, which were seen and went, and the
// device node numbers handed out, each kept for its node and never reused.
#pragma once

#include "HidrawNodes.h"

#include "seam/DeviceSource.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host
{
// The two paths a HID interface is announced under.
struct InterfacePaths
{
    std::string hid;
    std::string usb;
};

// What CM_Get_DevNode_Status checks of a node: its sysfs directory, and the
// USB device it belongs to, still the same product.
struct NodePresence
{
    std::string syspath;
    std::string usbSyspath;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

class KnownInterfaces
{
public:
    // Process-wide; never destroyed, as the stand-in's handles that refer to it.
    static KnownInterfaces& instance();
    KnownInterfaces() = default;

    // A listing saw exactly these nodes: each is present, the others not.
    // A node the monitor saw go stays gone, though sysfs may still show it:
    // the kernel announces a removal before it takes the directory away.
    void listed (const std::vector<HidrawNode>& nodes);
    // One node arrived (the monitor saw it); its paths.
    InterfacePaths arrived (const HidrawNode& node);
    // The node with this sysfs directory went; its paths, if it was known.
    std::optional<InterfacePaths> departed (const std::string& hidrawSyspath);

    std::vector<std::string> interfacePaths (bool presentOnly) const;
    // The node behind a path (any case) while it is present.
    std::optional<HidrawNode> presentNodeAt (const std::string& path) const;

    // The device nodes around the listed HID interfaces, numbered.
    std::vector<seam::DeviceNode> deviceNodes (bool presentOnly) const;
    // What to check of a node the last listing saw; none for a node that went.
    std::optional<NodePresence> presenceOf (DWORD devInst) const;

private:
    struct KnownInterface
    {
        HidrawNode node;
        std::string usbPath;
        bool present = false;
    };
    struct KnownNode
    {
        DWORD devInst = 0;
        std::vector<std::string> hardwareIds;
        NodePresence presence;
        bool present = false;
    };

    InterfacePaths rememberLocked (const HidrawNode& node);
    void rememberNodeLocked (const std::string& key, std::vector<std::string> hardwareIds, NodePresence presence);

    mutable std::mutex lock;
    std::map<std::string, KnownInterface> interfaces; // by HID interface path
    std::vector<std::string> interfaceOrder;          // paths in the order first seen
    std::map<std::string, KnownNode> nodes;           // by port, interface and product
    std::vector<std::string> nodeOrder;
    std::set<std::string> goneSyspaths; // hidraw nodes announced removed, until sysfs drops them
    DWORD nextDevInst = 1;
};
} // namespace host
