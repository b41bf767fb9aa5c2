// Which device source the process sees: its environment decides, and without
// a word from it the bench once its API is used. Anything the environment
// does not name clearly is the bench, so a mistyped choice never reaches the
// host's devices.
#include "seam/DeviceSource.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
enum class Rule
{
    bench,
    host,
    benchOnceUsed
};

std::atomic<bool> benchUsed { false };

bool isSet (const char* value)
{
    return value != nullptr && *value != '\0';
}

Rule ruleOfEnvironment()
{
    if (const char* devices = std::getenv (seam::kDevicesVariable); isSet (devices))
        return std::strcmp (devices, seam::kDevicesHost) == 0 ? Rule::host : Rule::bench;
    if (isSet (std::getenv (seam::kBenchDirectoryVariable)))
        return Rule::bench;
    return Rule::benchOnceUsed;
}
} // namespace

void seam::benchInUse()
{
    benchUsed.store (true);
}

seam::DeviceSource& seam::activeDevices()
{
    static const Rule rule = ruleOfEnvironment();
    switch (rule)
    {
        case Rule::bench: return benchDevices();
        case Rule::host: return hostDevices();
        case Rule::benchOnceUsed: break;
    }
    return benchUsed.load() ? benchDevices() : hostDevices();
}
