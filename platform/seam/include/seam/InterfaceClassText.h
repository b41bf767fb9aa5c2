// An interface class as the last part of a device interface path spells it:
// braces, lower-case hexadecimal digits, "{4d1e55b2-f16f-11cf-88cb-001111000030}".
#pragma once

#include "standin/types.h"

#include <cstdio>
#include <string>

namespace seam
{
inline std::string interfaceClassText (const GUID& guid)
{
    char text[40];
    std::snprintf (text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", unsigned (guid.Data1),
                   unsigned (guid.Data2), unsigned (guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                   guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}
} // namespace seam
