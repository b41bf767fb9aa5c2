// What the HID class driver does with the handles of one interface, whichever
// source the interface comes from: who may open it beside whom, and how many
// input reports it keeps for a handle that reads none.
#pragma once

#include "standin/files.h"

#include <cstddef>

namespace seam
{
// Input reports kept per handle while no read is pending; the oldest goes first.
inline constexpr size_t kQueuedReportsPerHandle = 32;

// Windows' sharing rule: each side must allow the other's access. `access`
// and `share` are the new open's, the others an open handle's.
inline bool sharingConflicts (DWORD access, DWORD share, DWORD openAccess, DWORD openShare)
{
    const bool openRefuses = ((access & GENERIC_READ) != 0 && (openShare & FILE_SHARE_READ) == 0)
                             || ((access & GENERIC_WRITE) != 0 && (openShare & FILE_SHARE_WRITE) == 0);
    const bool newRefuses = ((openAccess & GENERIC_READ) != 0 && (share & FILE_SHARE_READ) == 0)
                            || ((openAccess & GENERIC_WRITE) != 0 && (share & FILE_SHARE_WRITE) == 0);
    return openRefuses || newRefuses;
}
} // namespace seam
