// The bench as the stand-in's device source: the USB machine's HID
// interfaces and device nodes, and its HID interfaces opened by path with
// Windows' sharing rules.
#include "UsbMachine.h"

#include "seam/DeviceSource.h"
#include "seam/HidHandleRules.h"

namespace bench::detail
{
namespace
{
constexpr DWORD kAccessBits = GENERIC_READ | GENERIC_WRITE;
// What a listing reports while the bench is told that listing fails.
constexpr DWORD kListingError = ERROR_GEN_FAILURE;

bool isHidInterfacePath (const std::string& path)
{
    return lowerCase (path.substr (0, 8)) == "\\\\?\\hid#";
}

class BenchDevices final : public seam::DeviceSource
{
public:
    DWORD hidInterfaces (bool presentOnly, std::vector<std::string>& paths) override
    {
        auto& machine = UsbMachine::instance();
        std::lock_guard<std::mutex> guard (machine.lock);
        if (machine.listFails)
            return kListingError;
        for (const auto& path : machine.interfacePaths)
            if (! presentOnly || machine.presentDeviceAt (path))
                paths.push_back (path);
        return ERROR_SUCCESS;
    }

    DWORD deviceNodes (bool presentOnly, std::vector<seam::DeviceNode>& nodes) override
    {
        auto& machine = UsbMachine::instance();
        std::lock_guard<std::mutex> guard (machine.lock);
        if (machine.listFails)
            return kListingError;
        for (const auto& node : machine.nodes)
            if (! presentOnly || node.present)
                nodes.push_back ({ node.devInst, node.hardwareIds });
        return ERROR_SUCCESS;
    }

    bool nodePresent (DWORD devInst) override
    {
        auto& machine = UsbMachine::instance();
        std::lock_guard<std::mutex> guard (machine.lock);
        for (const auto& node : machine.nodes)
            if (node.devInst == devInst && node.present)
                return true;
        return false;
    }

    std::shared_ptr<seam::FileObject> open (const seam::OpenRequest& request, DWORD& error) override
    {
        error = ERROR_FILE_NOT_FOUND;
        if (! isHidInterfacePath (request.path))
            return nullptr;
        if (request.disposition != OPEN_EXISTING)
        {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        auto& machine = UsbMachine::instance();
        std::lock_guard<std::mutex> guard (machine.lock);
        auto device = machine.presentDeviceAt (request.path);
        if (! device)
            return nullptr;
        const DWORD access = request.access & kAccessBits;
        for (const HidFile* open : device->files)
            if (seam::sharingConflicts (access, request.share, open->access, open->share))
            {
                error = ERROR_SHARING_VIOLATION;
                return nullptr;
            }
        auto file = std::make_shared<HidFile> (device, access, request.share,
                                               (request.flags & FILE_FLAG_OVERLAPPED) != 0);
        device->files.push_back (file.get());
        error = ERROR_SUCCESS;
        return file;
    }
};
} // namespace
} // namespace bench::detail

seam::DeviceSource& seam::benchDevices()
{
    // Never destroyed, as the machine it reads.
    static auto* source = new bench::detail::BenchDevices();
    return *source;
}
