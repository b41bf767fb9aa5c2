// The host's HID devices as the stand-in's device source: the USB hidraw
// nodes udev lists, under the names Windows would give them, and a monitor
// that announces their arrival and removal, started on the first call.
#include "AccessRefusals.h"
#include "HidrawFile.h"
#include "HidrawNodes.h"
#include "HotplugMonitor.h"
#include "KnownInterfaces.h"

#include "seam/DeviceSource.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace host
{
namespace
{
constexpr char kHidInterfacePrefix[] = "\\\\?\\hid#";

bool isHidInterfacePath (const std::string& path)
{
    const std::string prefix (kHidInterfacePrefix);
    if (path.size() < prefix.size())
        return false;
    return std::equal (prefix.begin(), prefix.end(), path.begin(),
                       [] (char a, char b) { return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b); });
}

class HostDevices final : public seam::DeviceSource
{
public:
    DWORD hidInterfaces (bool presentOnly, std::vector<std::string>& paths) override
    {
        refresh();
        paths = KnownInterfaces::instance().interfacePaths (presentOnly);
        return ERROR_SUCCESS;
    }

    DWORD deviceNodes (bool presentOnly, std::vector<seam::DeviceNode>& nodes) override
    {
        refresh();
        nodes = KnownInterfaces::instance().deviceNodes (presentOnly);
        return ERROR_SUCCESS;
    }

    bool nodePresent (DWORD devInst) override
    {
        const auto presence = KnownInterfaces::instance().presenceOf (devInst);
        UdevContext context (udev_new());
        return presence && context && sysfsPresent (presence->syspath)
               && usbDevicePresent (*context, presence->usbSyspath, presence->vendorId, presence->productId);
    }

    std::shared_ptr<seam::FileObject> open (const seam::OpenRequest& request, DWORD& error) override
    {
        error = ERROR_FILE_NOT_FOUND;
        if (! isHidInterfacePath (request.path))
            return nullptr;
        watch();
        auto node = KnownInterfaces::instance().presentNodeAt (request.path);
        // The node last seen under the path may have gone, and another come.
        if (! node || ! sysfsPresent (node->syspath))
        {
            refresh();
            node = KnownInterfaces::instance().presentNodeAt (request.path);
        }
        if (! node)
            return nullptr;
        return HidrawFile::open (*node, request, error);
    }

    std::vector<seam::RefusedNode> refusedNodes() override { return host::refusedNodes(); }

private:
    // The monitor watches before the listing is taken, so that no plug falls between.
    void watch()
    {
        std::call_once (monitorStarted, [this] { monitor = HotplugMonitor::start(); });
    }

    void refresh()
    {
        watch();
        UdevContext context (udev_new());
        KnownInterfaces::instance().listed (context ? listHidrawNodes (*context) : std::vector<HidrawNode>());
    }

    std::once_flag monitorStarted;
    std::unique_ptr<HotplugMonitor> monitor; // null on a machine without device events
};
} // namespace
} // namespace host

seam::DeviceSource& seam::hostDevices()
{
    // Never destroyed: its monitor thread is stopped as the library unloads.
    static auto* source = new host::HostDevices();
    return *source;
}
