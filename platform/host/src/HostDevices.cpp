// The host's HID devices as the stand-in's device source: the USB hidraw
// nodes udev lists, under the names Windows would give them.
#include "DeviceRegistry.h"
#include "HidrawNodes.h"

#include "seam/DeviceSource.h"

namespace host
{
namespace
{
class HostDevices final : public seam::DeviceSource
{
public:
    DWORD hidInterfaces (bool presentOnly, std::vector<std::string>& paths) override
    {
        refresh();
        paths = DeviceRegistry::instance().interfacePaths (presentOnly);
        return ERROR_SUCCESS;
    }

    DWORD deviceNodes (bool presentOnly, std::vector<seam::DeviceNode>& nodes) override
    {
        refresh();
        nodes = DeviceRegistry::instance().deviceNodes (presentOnly);
        return ERROR_SUCCESS;
    }

    bool nodePresent (DWORD devInst) override
    {
        const auto presence = DeviceRegistry::instance().presenceOf (devInst);
        UdevContext context (udev_new());
        return presence && context && sysfsPresent (*context, presence->syspath)
               && usbDevicePresent (*context, presence->usbSyspath, presence->vendorId, presence->productId);
    }

    std::shared_ptr<seam::FileObject> open (const seam::OpenRequest&, DWORD& error) override
    {
        error = ERROR_FILE_NOT_FOUND; // the host's interfaces open once their files exist
        return nullptr;
    }

private:
    void refresh()
    {
        UdevContext context (udev_new());
        DeviceRegistry::instance().listed (context ? listHidrawNodes (*context) : std::vector<HidrawNode>());
    }
};
} // namespace
} // namespace host

seam::DeviceSource& seam::hostDevices()
{
    // Never destroyed, as the registry it reads.
    static auto* source = new host::HostDevices();
    return *source;
}
