#include "HandleSharing.h"

#include "seam/HidHandleRules.h"

#include <algorithm>
#include <map>
#include <vector>

namespace host
{
struct SharingClaim::NodeHandles
{
    std::string syspath;
    std::vector<const SharingClaim*> claims; // guarded by the table's lock
    std::mutex writes;
};

namespace
{
struct ClaimTable
{
    std::mutex lock;
    std::map<std::string, std::shared_ptr<SharingClaim::NodeHandles>> nodes;
};

ClaimTable& claimTable()
{
    // Never destroyed: handles may close while the process ends.
    static auto* table = new ClaimTable();
    return *table;
}
} // namespace

SharingClaim::SharingClaim (std::shared_ptr<NodeHandles> nodeHandles, DWORD accessMode, DWORD shareMode)
    : access (accessMode), share (shareMode), handles (std::move (nodeHandles))
{
}

SharingClaim::~SharingClaim()
{
    auto& table = claimTable();
    std::lock_guard<std::mutex> guard (table.lock);
    auto& claims = handles->claims;
    claims.erase (std::remove (claims.begin(), claims.end(), this), claims.end());
    if (claims.empty())
        table.nodes.erase (handles->syspath);
}

std::mutex& SharingClaim::writeLock() { return handles->writes; }

std::unique_ptr<SharingClaim> claimNode (const std::string& hidrawSyspath, DWORD access, DWORD share)
{
    auto& table = claimTable();
    std::lock_guard<std::mutex> guard (table.lock);
    auto& handles = table.nodes[hidrawSyspath];
    if (! handles)
    {
        handles = std::make_shared<SharingClaim::NodeHandles>();
        handles->syspath = hidrawSyspath;
    }
    for (const SharingClaim* open : handles->claims)
        if (seam::sharingConflicts (access, share, open->access, open->share))
            return nullptr;
    auto claim = std::make_unique<SharingClaim> (handles, access, share);
    handles->claims.push_back (claim.get());
    return claim;
}
} // namespace host
