#include "ProductVersion.h"

#include "BoundedText.h"

#include "win32.h"

#include <new>
#include <vector>

namespace hidbridge
{
namespace
{
const char* const kProductVersionPaths[] = {
    "\\StringFileInfo\\040904B0\\ProductVersion",
    "\\StringFileInfo\\04090000\\ProductVersion",
};

bool fileOpens (const std::string& file)
{
    HANDLE handle = CreateFileA (file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle (handle);
    return true;
}
} // namespace

std::string readProductVersion (const std::string& file)
{
    if (! fileOpens (file))
        return {};
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA (file.c_str(), &handle);
    if (size == 0)
        return {};
    std::vector<unsigned char> block;
    try
    {
        block.assign (size, 0);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
    if (! GetFileVersionInfoA (file.c_str(), handle, size, block.data()))
        return {};
    for (const char* path : kProductVersionPaths)
    {
        LPVOID value = nullptr;
        UINT length = 0;
        if (VerQueryValueA (block.data(), path, &value, &length) && value != nullptr)
        {
            const size_t within = length < kVersionTextBytes - 1 ? length : kVersionTextBytes - 1;
            return textWithin (static_cast<const char*> (value), within);
        }
    }
    return {};
}
} // namespace hidbridge
