#include "KnownInterfaces.h"

#include "ReportDescriptor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace host
{
namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return char (std::tolower (c)); });
    return text;
}

// A node is the same node again when the same product sits at the same place.
std::string nodeKey (const char* role, const std::string& syspath, const UsbHidInterface& identity)
{
    char product[16];
    std::snprintf (product, sizeof product, "%04x:%04x", unsigned (identity.vendorId), unsigned (identity.productId));
    return std::string (role) + "|" + syspath + "|" + product;
}

std::optional<CollectionUsage> usageOf (const HidrawNode& node)
{
    ReportLayout layout;
    if (parseReportDescriptor (node.reportDescriptor.data(), node.reportDescriptor.size(), layout)
        != DescriptorVerdict::described)
        return std::nullopt;
    return CollectionUsage { layout.description.caps.UsagePage, layout.description.caps.Usage };
}
} // namespace

KnownInterfaces& KnownInterfaces::instance()
{
    static auto* registry = new KnownInterfaces();
    return *registry;
}

InterfacePaths KnownInterfaces::rememberLocked (const HidrawNode& node)
{
    const std::string path = hidInterfacePath (node.identity);
    auto [known, added] = interfaces.try_emplace (path);
    if (added)
        interfaceOrder.push_back (path);
    known->second.node = node;
    known->second.usbPath = usbDevicePath (node.identity);
    known->second.present = true;

    const auto& identity = node.identity;
    const NodePresence usb { node.usbSyspath, node.usbSyspath, identity.vendorId, identity.productId };
    rememberNodeLocked (nodeKey ("usb", node.usbSyspath, identity), usbDeviceHardwareIds (identity), usb);
    NodePresence usbInterface = usb;
    usbInterface.syspath = node.interfaceSyspath;
    rememberNodeLocked (nodeKey ("interface", node.interfaceSyspath, identity), usbInterfaceHardwareIds (identity),
                        usbInterface);
    NodePresence hid = usb;
    hid.syspath = node.hidSyspath;
    rememberNodeLocked (nodeKey ("hid", node.interfaceSyspath, identity), hidHardwareIds (identity, usageOf (node)), hid);
    return { path, known->second.usbPath };
}

void KnownInterfaces::rememberNodeLocked (const std::string& key, std::vector<std::string> hardwareIds,
                                         NodePresence presence)
{
    auto [known, added] = nodes.try_emplace (key);
    if (added)
    {
        known->second.devInst = nextDevInst++;
        nodeOrder.push_back (key);
    }
    known->second.hardwareIds = std::move (hardwareIds);
    known->second.presence = std::move (presence);
    known->second.present = true;
}

void KnownInterfaces::listed (const std::vector<HidrawNode>& listing)
{
    std::lock_guard<std::mutex> guard (lock);
    for (auto& [path, known] : interfaces)
        known.present = false;
    for (auto& [key, known] : nodes)
        known.present = false;
    std::set<std::string> stillGone;
    for (const auto& node : listing)
    {
        if (goneSyspaths.count (node.syspath) != 0)
            stillGone.insert (node.syspath);
        else
            rememberLocked (node);
    }
    goneSyspaths.swap (stillGone);
}

InterfacePaths KnownInterfaces::arrived (const HidrawNode& node)
{
    std::lock_guard<std::mutex> guard (lock);
    goneSyspaths.erase (node.syspath);
    return rememberLocked (node);
}

std::optional<InterfacePaths> KnownInterfaces::departed (const std::string& hidrawSyspath)
{
    std::lock_guard<std::mutex> guard (lock);
    goneSyspaths.insert (hidrawSyspath);
    for (auto& [path, known] : interfaces)
        if (known.node.syspath == hidrawSyspath)
        {
            known.present = false;
            // Its nodes go with it, unless another interface of the same device stays.
            std::set<std::string> staying;
            for (const auto& [otherPath, other] : interfaces)
                if (other.present)
                    staying.insert (other.node.usbSyspath);
            for (auto& [key, node] : nodes)
                if (node.presence.syspath == known.node.hidSyspath || node.presence.syspath == known.node.interfaceSyspath
                    || (node.presence.syspath == known.node.usbSyspath && staying.count (known.node.usbSyspath) == 0))
                    node.present = false;
            return InterfacePaths { path, known.usbPath };
        }
    return std::nullopt;
}

std::vector<std::string> KnownInterfaces::interfacePaths (bool presentOnly) const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> paths;
    for (const auto& path : interfaceOrder)
        if (! presentOnly || interfaces.at (path).present)
            paths.push_back (path);
    return paths;
}

std::optional<HidrawNode> KnownInterfaces::presentNodeAt (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto known = interfaces.find (lowerCase (path));
    if (known == interfaces.end() || ! known->second.present)
        return std::nullopt;
    return known->second.node;
}

std::vector<seam::DeviceNode> KnownInterfaces::deviceNodes (bool presentOnly) const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<seam::DeviceNode> listing;
    for (const auto& key : nodeOrder)
    {
        const auto& node = nodes.at (key);
        if (! presentOnly || node.present)
            listing.push_back ({ node.devInst, node.hardwareIds });
    }
    return listing;
}

std::optional<NodePresence> KnownInterfaces::presenceOf (DWORD devInst) const
{
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& [key, node] : nodes)
        if (node.devInst == devInst && node.present)
            return node.presence;
    return std::nullopt;
}
} // namespace host
