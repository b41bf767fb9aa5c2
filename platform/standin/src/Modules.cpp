// Module handles: the program's own module and the system libraries that
// the code loads by name.
#include "standin/kernel.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

namespace
{
// An address-like value that no real allocation of ours uses.
HMODULE const programModule = reinterpret_cast<HMODULE> (uintptr_t { 0x00400000 });

std::string upper (const char* text)
{
    std::string result (text);
    std::transform (result.begin(), result.end(), result.begin(), [] (unsigned char c) { return std::toupper (c); });
    return result;
}

// The system libraries the stand-in provides, and how often each is loaded.
std::mutex modulesLock;
std::map<std::string, int>& loadCounts()
{
    // Never destroyed, like the handle table: libraries free modules as they unload.
    static auto* counts = new std::map<std::string, int> { { "HID.DLL", 0 } };
    return *counts;
}

HMODULE moduleValueFor (const std::string& name)
{
    // Stable per name, distinct from the program module.
    return reinterpret_cast<HMODULE> (uintptr_t { 0x10000000 } + (std::hash<std::string>() (name) & 0xFFFFF0));
}
} // namespace

STANDIN_API HMODULE WINAPI GetModuleHandleA (LPCSTR moduleName)
{
    if (moduleName == nullptr)
        return programModule;
    std::lock_guard<std::mutex> guard (modulesLock);
    auto it = loadCounts().find (upper (moduleName));
    if (it == loadCounts().end() || it->second == 0)
    {
        SetLastError (ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return moduleValueFor (it->first);
}

STANDIN_API HMODULE WINAPI LoadLibraryA (LPCSTR fileName)
{
    if (fileName == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard (modulesLock);
    auto it = loadCounts().find (upper (fileName));
    if (it == loadCounts().end())
    {
        SetLastError (ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++it->second;
    return moduleValueFor (it->first);
}

STANDIN_API BOOL WINAPI FreeLibrary (HMODULE module)
{
    std::lock_guard<std::mutex> guard (modulesLock);
    for (auto& [name, count] : loadCounts())
        if (moduleValueFor (name) == module && count > 0)
        {
            --count;
            return TRUE;
        }
    SetLastError (ERROR_INVALID_HANDLE);
    return FALSE;
}
