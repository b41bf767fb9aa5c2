// The host's HID devices. Placeholder until the hidraw source lands: lists nothing.
#include "seam/DeviceSource.h"

namespace
{
class NoDevices final : public seam::DeviceSource
{
public:
    DWORD hidInterfaces (bool, std::vector<std::string>&) override { return ERROR_SUCCESS; }
    DWORD deviceNodes (bool, std::vector<seam::DeviceNode>&) override { return ERROR_SUCCESS; }
    bool nodePresent (DWORD) override { return false; }
    std::shared_ptr<seam::FileObject> open (const seam::OpenRequest&, DWORD& error) override
    {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
};
} // namespace

seam::DeviceSource& seam::hostDevices()
{
    static auto* source = new NoDevices();
    return *source;
}
