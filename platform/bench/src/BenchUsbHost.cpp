// The bench's USB side as a host of the controller model.
#include "DeviceHost.h"

#include "bench/ControllerModel.h"

namespace bench
{
namespace detail
{
namespace
{
class BenchUsbHost final : public DeviceHost
{
public:
    bool plug (int port, DeviceProfile profile) override { return bench::plug (port, std::move (profile)); }
    bool unplug (int port) override { return bench::unplug (port); }
    std::vector<int> takenPorts() override
    {
        std::vector<int> ports;
        for (const auto& device : bench::plugged())
            ports.push_back (device.port);
        return ports;
    }
};
} // namespace

std::shared_ptr<DeviceHost> benchUsbHost()
{
    // Stateless: one for the process, shared by the models it carries.
    static const auto host = std::make_shared<BenchUsbHost>();
    return host;
}
} // namespace detail

bool plugControllerModel (int port, std::shared_ptr<ControllerModel> model, DeviceProfile profile)
{
    return model && model->plugInto (detail::benchUsbHost(), port, std::move (profile));
}
} // namespace bench
