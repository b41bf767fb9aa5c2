// Finding a device's sibling HID node in the system's device registry, and
// the instance-ID prefix that node gives its children.
#pragma once

#include "win32.h"

#include <optional>
#include <string>

namespace hidbridge
{
// Registry texts are read into buffers of this size.
constexpr size_t kRegistryTextBytes = 260;

// Upper-cases a device interface path read from the registry: each character
// from 0x60 to 0x7F is lowered by 0x20.
std::string upperCasePath (std::string path);

// Upper-cases a wide device interface path (each character from 0x60 on is
// lowered by 0x20) and narrows it; a character that does not fit a byte
// becomes '?'.
std::string upperCaseNarrowPath (const WCHAR* path, size_t length);

// The registry key, below HKEY_LOCAL_MACHINE, of the device node that pairs
// with the device interface at `upperPath`: the node one interface on from
// the one the path names (the characters before the two "#" behind the
// product ID become "8"). None when the product ID or either "#" is missing.
std::optional<std::string> pairedInterfaceKey (std::string upperPath, const std::string& productId);

// The text value `name` of `subKey` below `parent`, read into
// kRegistryTextBytes; empty when the key or the value is missing, is not a
// text, or does not fit. The key is opened for reading and closed again.
std::string readRegistryText (HKEY parent, const std::string& subKey, const std::string& name);

// The "ParentIdPrefix" of the node at `key` below HKEY_LOCAL_MACHINE.
std::string readParentIdPrefix (const std::string& key);
} // namespace hidbridge
