// The handles this process holds on each hidraw node, under Windows' sharing
// rule: an open that the rule refuses gets no claim. A claim also carries
// the node's write lock, so that writes through several handles reach a
// stream node one whole report after another.
#pragma once

#include "standin/types.h"

#include <memory>
#include <mutex>
#include <string>

namespace host
{
class SharingClaim
{
public:
    struct NodeHandles;
    SharingClaim (std::shared_ptr<NodeHandles> handles, DWORD access, DWORD share);
    ~SharingClaim();
    SharingClaim (const SharingClaim&) = delete;
    SharingClaim& operator= (const SharingClaim&) = delete;

    std::mutex& writeLock();

    const DWORD access;
    const DWORD share;

private:
    const std::shared_ptr<NodeHandles> handles;
};

// A claim on the node for a new handle; null when an open handle's sharing
// or the new one's refuses the other.
std::unique_ptr<SharingClaim> claimNode (const std::string& hidrawSyspath, DWORD access, DWORD share);
} // namespace host
