// The ioctls of a hidraw node, answered as the kernel's hidraw driver
// answers them for the device in the profile. Reads and writes are left to
// umockdev's pty, so that poll() and O_NONBLOCK behave as on a real node.
#pragma once

#include "emulated/HidrawProfile.h"

#include <umockdev.h>

#include <string>

namespace emulated::detail
{
// A new handler (one reference, the caller's) with its own copy of the
// profile; `phys` is the node's physical path ("usb-0000:00:14.0-2/input0").
UMockdevIoctlBase* newHidrawIoctlHandler (const HidrawProfile& profile, const std::string& phys);
} // namespace emulated::detail
