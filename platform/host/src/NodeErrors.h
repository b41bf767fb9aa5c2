// How CreateFileA's access maps onto open(2) of a hidraw node, and how the
// node's errno values map onto the Win32 errors the callers see.
#pragma once

#include "standin/types.h"

#include <optional>

namespace host
{
// open(2) flags for CreateFileA's access; none for access 0, the query
// handle, which opens no node.
std::optional<int> openFlagsFor (DWORD access);

// The error CreateFileA sets when open(2) of the node failed with `error`.
DWORD errorOfOpen (int error);
// The error ReadFile or WriteFile sets when the node's read or write failed.
DWORD errorOfTransfer (int error);
} // namespace host
