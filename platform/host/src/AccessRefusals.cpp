#include "AccessRefusals.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace host
{
namespace
{
struct Refusal
{
    std::string syspath;
    seam::RefusedNode node;
};

struct Refusals
{
    std::mutex lock;
    std::map<std::string, Refusal> byNode;
};

Refusals& refusals()
{
    // Never destroyed: reader threads may still open nodes as the library unloads.
    static auto* all = new Refusals();
    return *all;
}
} // namespace

void noteOpenFailure (const HidrawNode& node, int error)
{
    if (error != EACCES && error != EPERM)
        return;
    auto& r = refusals();
    const std::lock_guard<std::mutex> held (r.lock);
    r.byNode[node.devnode] = { node.syspath, { node.devnode, error, node.identity.vendorId, node.identity.productId } };
}

void noteOpened (const HidrawNode& node)
{
    auto& r = refusals();
    const std::lock_guard<std::mutex> held (r.lock);
    r.byNode.erase (node.devnode);
}

std::vector<seam::RefusedNode> refusedNodes()
{
    std::vector<Refusal> all;
    {
        auto& r = refusals();
        const std::lock_guard<std::mutex> held (r.lock);
        for (const auto& entry : r.byNode)
            all.push_back (entry.second);
    }
    std::vector<seam::RefusedNode> present;
    for (const auto& refusal : all)
        if (sysfsPresent (refusal.syspath))
            present.push_back (refusal.node);
    return present;
}
} // namespace host
