// The stand-in keeps the device nodes that the system refused to open; the
// controller's among them are told once each, as they come (at start-up, when
// the device link first lists the devices, and on every later plug).
#include "app/AccessHint.h"

#include "win32.h"

#include "standin/refusednodes.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vxm::embedded
{
extern const unsigned char permission_hint[];
extern const std::size_t permission_hintSize;
} // namespace vxm::embedded

namespace
{
// The controller's USB identity, the build's settings.
constexpr WORD kControllerVendor = VXM_CONTROLLER_VENDOR;
constexpr WORD kControllerProduct = VXM_CONTROLLER_PRODUCT_ID;
constexpr int kCheckIntervalMs = 500;
constexpr DWORD kMaxNodes = 64;

void tell (const STANDIN_REFUSED_NODE& refused)
{
    const char* errorName = refused.error == EACCES ? "EACCES" : refused.error == EPERM ? "EPERM" : "error";
    std::fprintf (stderr,
                  "VXM-Q4Update: the VXM-Q4 is connected at %s, but this user may not open it for reading and "
                  "writing (%s: %s).\n",
                  refused.node, errorName, std::strerror (refused.error));
    std::fwrite (vxm::embedded::permission_hint, 1, vxm::embedded::permission_hintSize, stderr);
    std::fflush (stderr);
}
} // namespace

class AccessHint::Watch : private juce::Timer
{
public:
    Watch()
    {
        check();
        startTimer (kCheckIntervalMs);
    }
    ~Watch() override { stopTimer(); }

private:
    void timerCallback() override { check(); }

    void check()
    {
        std::vector<STANDIN_REFUSED_NODE> nodes (kMaxNodes);
        const DWORD count = StandinGetRefusedNodes (nodes.data(), kMaxNodes);
        std::set<std::string> present;
        for (DWORD i = 0; i < count && i < kMaxNodes; ++i)
        {
            const auto& refused = nodes[i];
            if (refused.vendorId != kControllerVendor || refused.productId != kControllerProduct)
                continue;
            present.insert (refused.node);
            if (told.insert (refused.node).second)
                tell (refused);
        }
        // A node that went away is told again if it comes back refused.
        for (auto it = told.begin(); it != told.end();)
            it = present.count (*it) != 0 ? std::next (it) : told.erase (it);
    }

    std::set<std::string> told;

    JUCE_DECLARE_NON_COPYABLE (Watch)
};

AccessHint::AccessHint() : watch (std::make_unique<Watch>())
{
}

AccessHint::~AccessHint() = default;
