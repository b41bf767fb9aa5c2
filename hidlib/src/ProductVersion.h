// The product version of an installed file, from its version resource.
#pragma once

#include "hidbridge.h" // kVersionTextBytes, the room of a driver version's text

#include <string>

namespace hidbridge
{
// The ProductVersion string of the US English block (Unicode code page,
// else code page 0), cut to kVersionTextBytes - 1 characters; empty when the
// file does not open, has no version resource, or names no product version.
std::string readProductVersion (const std::string& file);
} // namespace hidbridge
