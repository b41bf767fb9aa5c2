// Module handles: the program's own module, the system libraries that
// the code loads by name, and the process's own shared libraries as
// GetModuleHandleExA finds them by an address inside them. The system
// libraries live in the system folder and nowhere else, and have no files
// behind them; a shared library's handle is its load address.
#include "LoaderLock.h"
#include "standin/dllentry.h"
#include "standin/kernel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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

// The shared libraries' references that GetModuleHandleExA took, each an
// open handle of the dynamic loader, and the libraries it pinned. Guarded
// by modulesLock; never destroyed, as libraries free modules as they unload.
std::map<HMODULE, std::vector<void*>>& imageReferences()
{
    static auto* references = new std::map<HMODULE, std::vector<void*>>();
    return *references;
}

std::set<HMODULE>& pinnedImages()
{
    static auto* pinned = new std::set<HMODULE>();
    return *pinned;
}

// The system libraries pinned by name; FreeLibrary leaves their count alone.
std::set<std::string>& pinnedNames()
{
    static auto* pinned = new std::set<std::string>();
    return *pinned;
}

std::atomic<bool> processEnding { false };

constexpr DWORD kHandleExFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT
                                 | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;

BOOL refuseHandleEx (DWORD error)
{
    SetLastError (error);
    return FALSE;
}

// The loaded object that holds `address`, or null.
link_map* imageHolding (const void* address)
{
    Dl_info info {};
    link_map* image = nullptr;
    if (::dladdr1 (address, &info, reinterpret_cast<void**> (&image), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return image;
}

bool isProgramImage (const link_map* image)
{
    void* program = ::dlopen (nullptr, RTLD_NOW);
    link_map* programImage = nullptr;
    const bool found = program != nullptr && ::dlinfo (program, RTLD_DI_LINKMAP, &programImage) == 0;
    if (program != nullptr)
        ::dlclose (program);
    return found && programImage == image;
}

BOOL moduleHoldingAddress (DWORD flags, const void* address, HMODULE& module)
{
    const link_map* image = address != nullptr ? imageHolding (address) : nullptr;
    if (image == nullptr)
        return refuseHandleEx (ERROR_MOD_NOT_FOUND);
    // The program is never unloaded: counting its loads would change nothing.
    if (isProgramImage (image))
    {
        module = programModule;
        return TRUE;
    }
    Dl_info info {};
    if (::dladdr (address, &info) == 0 || info.dli_fbase == nullptr)
        return refuseHandleEx (ERROR_MOD_NOT_FOUND);
    const auto handle = static_cast<HMODULE> (info.dli_fbase);
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0)
    {
        // Opening an already loaded object by its name counts one more load;
        // RTLD_NODELETE keeps it loaded for good.
        const bool pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
        void* reference = ::dlopen (image->l_name, RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
        if (reference == nullptr)
            return refuseHandleEx (ERROR_MOD_NOT_FOUND);
        std::lock_guard<std::mutex> guard (modulesLock);
        if (pin)
        {
            pinnedImages().insert (handle);
            ::dlclose (reference); // the object stays: it is marked never to be removed
        }
        else
            imageReferences()[handle].push_back (reference);
    }
    module = handle;
    return TRUE;
}

BOOL moduleNamed (DWORD flags, LPCSTR moduleName, HMODULE& module)
{
    if (moduleName == nullptr)
    {
        module = programModule;
        return TRUE;
    }
    std::lock_guard<std::mutex> guard (modulesLock);
    auto it = loadCounts().find (withDefaultExtension (upper (moduleName)));
    if (it == loadCounts().end() || it->second == 0)
        return refuseHandleEx (ERROR_MOD_NOT_FOUND);
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0)
        pinnedNames().insert (it->first);
    else if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0)
        ++it->second;
    module = moduleValueFor (it->first);
    return TRUE;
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
    standin::forbiddenUnderLoaderLock (__func__);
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
    standin::forbiddenUnderLoaderLock (__func__);
    void* reference = nullptr;
    {
        std::lock_guard<std::mutex> guard (modulesLock);
        for (auto& [name, count] : loadCounts())
            if (moduleValueFor (name) == module && count > 0)
            {
                if (pinnedNames().count (name) == 0)
                    --count;
                return TRUE;
            }
        if (auto it = imageReferences().find (module); it != imageReferences().end() && ! it->second.empty())
        {
            reference = it->second.back();
            it->second.pop_back();
        }
        else if (pinnedImages().count (module) != 0)
            return TRUE;
    }
    if (reference == nullptr)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Outside the lock: the last reference unloads the library, whose entry
    // point may free modules of its own.
    ::dlclose (reference);
    return TRUE;
}

STANDIN_API BOOL WINAPI GetModuleHandleExA (DWORD flags, LPCSTR moduleName, HMODULE* module)
{
    if (module == nullptr)
        return refuseHandleEx (ERROR_INVALID_PARAMETER);
    *module = nullptr;
    if ((flags & ~kHandleExFlags) != 0
        || (flags & (GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
               == (GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
        return refuseHandleEx (ERROR_INVALID_PARAMETER);
    HMODULE found = nullptr;
    const BOOL ok = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0
                        ? moduleHoldingAddress (flags, moduleName, found)
                        : moduleNamed (flags, moduleName, found);
    *module = found;
    return ok;
}

STANDIN_API void WINAPI ExitProcess (UINT exitCode)
{
    processEnding.store (true);
    std::exit (static_cast<int> (exitCode));
}

STANDIN_API void StandinEndProcessOnExit()
{
    static std::once_flag registered;
    std::call_once (registered, [] { std::atexit ([] { processEnding.store (true); }); });
}

STANDIN_API LPVOID StandinDetachReserved (const void* addressInLibrary)
{
    // Windows passes a non-null value when the process is ending. A pinned
    // library is never unloaded, so its detach can only come at the end.
    static char ending;
    if (processEnding.load())
        return &ending;
    Dl_info info {};
    if (::dladdr (addressInLibrary, &info) == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard (modulesLock);
    return pinnedImages().count (static_cast<HMODULE> (info.dli_fbase)) != 0 ? &ending : nullptr;
}
