// The product version of an installed file, from its version resource.
#pragma once

#include <cstddef>
#include <string>

namespace hidbridge
{
// Room for the text of a driver version: 255 characters and a terminator.
constexpr size_t kVersionTextBytes = 256;

// The ProductVersion string of the US English block (Unicode code page,
// else code page 0), cut to 255 characters; empty when the file does not
// open, has no version resource, or names no product version.
std::string readProductVersion (const std::string& file);
} // namespace hidbridge
