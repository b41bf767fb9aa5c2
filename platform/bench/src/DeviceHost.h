// What the controller model needs of the machine it is plugged into, to
// leave it and come back for its unplug and re-plug faults. The bench's USB
// side is one such host (BenchUsbHost.cpp); another host of devices could
// carry the model through the same three calls.
#pragma once

#include "bench/Usb.h"

#include <memory>
#include <vector>

namespace bench::detail
{
class DeviceHost
{
public:
    virtual ~DeviceHost() = default;
    // False when the port is taken.
    virtual bool plug (int port, DeviceProfile profile) = 0;
    // False when nothing is plugged into the port.
    virtual bool unplug (int port) = 0;
    // The ports something is plugged into now.
    virtual std::vector<int> takenPorts() = 0;
};

// The simulated PC's USB side (bench/Usb.h).
std::shared_ptr<DeviceHost> benchUsbHost();
} // namespace bench::detail
