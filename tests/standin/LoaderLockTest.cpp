// The loader lock: what a library's entry point must not call, as
// "Dynamic-Link Library Best Practices" lists it. Each forbidden call from
// inside an entry point is recorded, and the same call outside is not.
#include "win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace
{
using RecordDetaches = void (*) (void (*) (bool));

// What the fixture's detach runs, on the thread inside its entry point.
void (*callInDetach)() = nullptr;

void runCallInDetach (bool) { callInDetach(); }

// A copy of the fixture of its own: loaded, then unloaded by its last
// reference, whatever other tests of this process did to the fixture.
void unloadAFixtureCopyCalling (void (*call)())
{
    const auto copy = std::filesystem::temp_directory_path()
                      / ("standin-loader-lock-" + std::to_string (getpid()) + ".so");
    std::filesystem::copy_file (MODULE_FIXTURE_PATH, copy, std::filesystem::copy_options::overwrite_existing);
    void* library = ::dlopen (copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();
    auto record = reinterpret_cast<RecordDetaches> (::dlsym (library, "fixtureRecordDetachesWith"));
    ASSERT_NE (record, nullptr);
    callInDetach = call;
    record (runCallInDetach);
    EXPECT_EQ (::dlclose (library), 0);
    std::filesystem::remove (copy);
}

std::string violations()
{
    char calls[512] {};
    const DWORD count = StandinLoaderLockViolations (calls, sizeof calls);
    return std::to_string (count) + (count != 0 ? std::string (" ") + calls : "");
}

DWORD WINAPI doNothing (LPVOID) { return 0; }

struct Case
{
    const char* what;
    void (*call)();
    const char* recorded; // the violations as counted and named, "0" for none
};

const Case cases[] = {
    { "a window", [] { CreateWindowExA (0, "NO-SUCH-CLASS", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr); },
      "1 CreateWindowExA" },
    { "a posted message", [] { PostMessageA (nullptr, WM_USER, 0, 0); }, "1 PostMessageA" },
    { "a device notification given back", [] { UnregisterDeviceNotification (nullptr); },
      "1 UnregisterDeviceNotification" },
    { "a stock object of the graphics library", [] { GetStockObject (BLACK_BRUSH); }, "1 GetStockObject" },
    { "a wait for another thread", [] {
          HANDLE thread = CreateThread (nullptr, 0, doNothing, nullptr, 0, nullptr);
          WaitForSingleObject (thread, 200);
          CloseHandle (thread);
      },
      "2 CreateThread WaitForSingleObject" },
    { "a library loaded and freed", [] { FreeLibrary (LoadLibraryA ("HID.DLL")); },
      "2 LoadLibraryExA FreeLibrary" },
    { "a registry key", [] {
          HKEY key = nullptr;
          RegOpenKeyExA (HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
      },
      "1 RegOpenKeyExA" },
    { "handles made and closed, and a wait that does not wait", [] {
          HANDLE event = CreateEventA (nullptr, TRUE, TRUE, nullptr);
          WaitForSingleObject (event, 0);
          CloseHandle (event);
      },
      "0" },
};
} // namespace

TEST (StandinLoaderLock, ForbiddenCallsAreRecordedInsideAnEntryPointOnly)
{
    StandinForgetLoaderLockViolations();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.call();
        EXPECT_EQ (violations(), "0") << "outside an entry point";
        unloadAFixtureCopyCalling (c.call);
        EXPECT_EQ (violations(), c.recorded) << "inside the detach";
        StandinForgetLoaderLockViolations();
    }
}

// A violation in a detach at process end has no test left to see it: the
// process's exit status tells it, and the stand-in names the call.
TEST (StandinLoaderLock, AViolationAtProcessEndFailsTheProcess)
{
    FILE* pipe = ::popen ((std::string (ENDING_PROBE_PATH) + " violate 2>&1").c_str(), "r");
    ASSERT_NE (pipe, nullptr);
    std::string output;
    char chunk[256];
    while (std::fgets (chunk, sizeof chunk, pipe) != nullptr)
        output += chunk;
    const int status = ::pclose (pipe);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_NE (WEXITSTATUS (status), 0);
    EXPECT_NE (output.find ("PostMessageA"), std::string::npos) << output;
}
