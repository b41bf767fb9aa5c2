#include "DeviceRegistry.h"

#include "BoundedText.h"

namespace hidbridge
{
namespace
{
const char* const kEnumKey = "SYSTEM\\CurrentControlSet\\Enum";
// The path's own beginning ("\\?\") that the key replaces.
constexpr size_t kPathLeadCharacters = 3;
constexpr char kPairedInterfaceDigit = '8';
constexpr unsigned kCaseDistance = 0x20;
} // namespace

std::string upperCasePath (std::string path)
{
    for (char& c : path)
    {
        const auto code = static_cast<unsigned char> (c);
        if (code >= 0x60 && code <= 0x7F)
            c = static_cast<char> (code - kCaseDistance);
    }
    return path;
}

std::string upperCaseNarrowPath (const WCHAR* path, size_t length)
{
    std::string narrow;
    narrow.reserve (length);
    for (size_t i = 0; i < length && path[i] != 0; ++i)
    {
        unsigned code = static_cast<unsigned> (path[i]);
        if (code >= 0x60)
            code -= kCaseDistance;
        narrow += code < 0x80 ? static_cast<char> (code) : '?';
    }
    return narrow;
}

std::optional<std::string> pairedInterfaceKey (std::string text, const std::string& productId)
{
    const size_t product = text.find (productId);
    if (productId.empty() || product == std::string::npos)
        return std::nullopt;
    const size_t first = text.find ('#', product);
    if (first == std::string::npos)
        return std::nullopt;
    const size_t second = text.find ('#', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    // `first` lies behind the product ID, so neither replacement leaves the text.
    text[first - 1] = kPairedInterfaceDigit;
    text[second - 1] = kPairedInterfaceDigit;
    text.resize (second);
    for (char& c : text)
        if (c == '#')
            c = '\\';
    return std::string (kEnumKey) + (text.size() > kPathLeadCharacters ? text.substr (kPathLeadCharacters) : "");
}

std::string readRegistryText (HKEY parent, const std::string& subKey, const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA (parent, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char data[kRegistryTextBytes] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof (data);
    const LSTATUS status = RegQueryValueExA (key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE> (data), &size);
    RegCloseKey (key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // A value stored without its terminator ends where the data ends.
    return textWithin (data, size < sizeof (data) ? size : sizeof (data));
}

std::string readParentIdPrefix (const std::string& key)
{
    return readRegistryText (HKEY_LOCAL_MACHINE, key, "ParentIdPrefix");
}
} // namespace hidbridge
