// Module handles: the program's own module and the system libraries that
// the code loads by name. Those libraries live in the system folder and
// nowhere else, and have no files behind them.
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

constexpr DWORD kSearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR
                               | LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32
                               | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
// The search flags whose search includes the system folder.
constexpr DWORD kSystemFolderSearchFlags = LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
// The flags that only say where to search. The others (data-file and
// image-resource loads, loads without their references) would need a
// module's contents, which the stand-in's libraries do not have: they are
// refused rather than pretended.
constexpr DWORD kModelledFlags = LOAD_WITH_ALTERED_SEARCH_PATH | kSearchFlags;
constexpr char kDefaultExtension[] = ".DLL";

bool namesAFolder (const std::string& name)
{
    return name.find_first_of ("\\/:") != std::string::npos;
}

// A bare name without an extension stands for the name with ".DLL"; a
// trailing point says that the name has no extension.
std::string withDefaultExtension (std::string name)
{
    if (name.find ('.') == std::string::npos)
        name += kDefaultExtension;
    else if (name.back() == '.')
        name.pop_back();
    return name;
}

// A search reaches the system folder unless its flags name only other folders.
bool searchReachesSystemFolder (DWORD flags)
{
    return (flags & kSearchFlags) == 0 || (flags & kSystemFolderSearchFlags) != 0;
}

HMODULE failWith (DWORD error)
{
    SetLastError (error);
    return nullptr;
}
} // namespace

STANDIN_API HMODULE WINAPI GetModuleHandleA (LPCSTR moduleName)
{
    if (moduleName == nullptr)
        return programModule;
    std::lock_guard<std::mutex> guard (modulesLock);
    auto it = loadCounts().find (withDefaultExtension (upper (moduleName)));
    if (it == loadCounts().end() || it->second == 0)
    {
        SetLastError (ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return moduleValueFor (it->first);
}

STANDIN_API HMODULE WINAPI LoadLibraryA (LPCSTR fileName)
{
    return LoadLibraryExA (fileName, nullptr, 0);
}

STANDIN_API HMODULE WINAPI LoadLibraryExA (LPCSTR fileName, HANDLE reserved, DWORD flags)
{
    // The handle parameter is reserved and must be null; the search flags
    // cannot be combined with the altered search path.
    if (fileName == nullptr || reserved != nullptr || (flags & ~kModelledFlags) != 0)
        return failWith (ERROR_INVALID_PARAMETER);
    if ((flags & LOAD_WITH_ALTERED_SEARCH_PATH) != 0 && (flags & kSearchFlags) != 0)
        return failWith (ERROR_INVALID_PARAMETER);
    const std::string name = upper (fileName);
    // The folder of the library itself is only searched when the name gives it.
    if ((flags & LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR) != 0 && ! namesAFolder (name))
        return failWith (ERROR_INVALID_PARAMETER);
    if (namesAFolder (name))
        return failWith (ERROR_MOD_NOT_FOUND);

    std::lock_guard<std::mutex> guard (modulesLock);
    auto it = loadCounts().find (withDefaultExtension (name));
    if (it == loadCounts().end())
        return failWith (ERROR_MOD_NOT_FOUND);
    // A loaded module answers to its name before any folder is searched.
    if (it->second == 0 && ! searchReachesSystemFolder (flags))
        return failWith (ERROR_MOD_NOT_FOUND);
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
