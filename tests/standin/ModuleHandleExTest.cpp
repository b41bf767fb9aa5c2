// GetModuleHandleExA: which flags go together, how the load count of a
// library found by an address moves, what pinning keeps, and what the
// library's entry point is told when it goes.
#include "win32.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <vector>

namespace
{
using RecordDetaches = void (*) (void (*) (bool));

std::vector<bool> detaches; // processEnding of each detach the fixture saw

void recordDetach (bool processEnding) { detaches.push_back (processEnding); }

// Asking counts one more load; it is given back at once.
bool fixtureLoaded()
{
    void* probe = ::dlopen (MODULE_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (probe != nullptr)
        ::dlclose (probe);
    return probe != nullptr;
}

// The fixture loaded once by the test, with an address inside it.
struct LoadedFixture
{
    void* handle = ::dlopen (MODULE_FIXTURE_PATH, RTLD_NOW | RTLD_LOCAL);
    void* address = handle != nullptr ? ::dlsym (handle, "fixtureRecordDetachesWith") : nullptr;
};
} // namespace

TEST (StandinModuleHandleEx, RefusesWhatItCannotAnswer)
{
    static const char inTheProgram = 0;
    struct Case
    {
        const char* what;
        DWORD flags;
        const char* name;
        bool withOutput;
        DWORD error;
    };
    const Case cases[] = {
        { "pin with an unchanged count", GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          nullptr, true, ERROR_INVALID_PARAMETER },
        { "an unknown flag", 0x8, nullptr, true, ERROR_INVALID_PARAMETER },
        { "nowhere to put the handle", 0, nullptr, false, ERROR_INVALID_PARAMETER },
        { "a library not loaded", 0, "NOSUCH.DLL", true, ERROR_MOD_NOT_FOUND },
        { "an address in no library", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR> (uintptr_t { 16 }),
          true, ERROR_MOD_NOT_FOUND },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HMODULE module = reinterpret_cast<HMODULE> (uintptr_t { 1 });
        SetLastError (0);
        EXPECT_FALSE (GetModuleHandleExA (c.flags, c.name, c.withOutput ? &module : nullptr));
        EXPECT_EQ (GetLastError(), c.error);
        if (c.withOutput)
        {
            EXPECT_EQ (module, nullptr) << "a failure leaves no handle";
        }
    }
    HMODULE program = nullptr;
    ASSERT_TRUE (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &inTheProgram, &program));
    EXPECT_EQ (program, GetModuleHandleA (nullptr)) << "an address in the program names the program";
}

TEST (StandinModuleHandleEx, ACountedReferenceKeepsTheLibraryUntilFreed)
{
    LoadedFixture fixture;
    ASSERT_NE (fixture.address, nullptr) << ::dlerror();
    reinterpret_cast<RecordDetaches> (fixture.address) (recordDetach);
    detaches.clear();

    HMODULE uncounted = nullptr;
    ASSERT_TRUE (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                     static_cast<LPCSTR> (fixture.address), &uncounted));
    HMODULE counted = nullptr;
    ASSERT_TRUE (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR> (fixture.address),
                                     &counted));
    EXPECT_EQ (counted, uncounted) << "one library, one handle";
    EXPECT_NE (counted, GetModuleHandleA (nullptr));

    ASSERT_EQ (::dlclose (fixture.handle), 0);
    EXPECT_TRUE (fixtureLoaded()) << "the counted reference keeps it";
    EXPECT_TRUE (detaches.empty());

    EXPECT_TRUE (FreeLibrary (counted));
    EXPECT_FALSE (fixtureLoaded()) << "freeing the last reference unloads it";
    EXPECT_EQ (detaches, std::vector<bool> { false }) << "its entry point heard an unload, not the process ending";
    SetLastError (0);
    EXPECT_FALSE (FreeLibrary (counted)) << "no reference is left to free";
    EXPECT_EQ (GetLastError(), DWORD (ERROR_INVALID_HANDLE));
}

TEST (StandinModuleHandleEx, APinnedLibraryStaysAndItsDetachSaysTheProcessIsEnding)
{
    LoadedFixture fixture;
    ASSERT_NE (fixture.address, nullptr) << ::dlerror();
    HMODULE pinned = nullptr;
    ASSERT_TRUE (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     static_cast<LPCSTR> (fixture.address), &pinned));
    EXPECT_NE (StandinDetachReserved (fixture.address), nullptr)
        << "a pinned library's detach can only be the process ending";
    ASSERT_EQ (::dlclose (fixture.handle), 0);
    EXPECT_TRUE (FreeLibrary (pinned));
    EXPECT_TRUE (FreeLibrary (pinned));
    EXPECT_TRUE (fixtureLoaded()) << "neither closing nor freeing unloads a pinned library";
}

TEST (StandinModuleHandleEx, ByNameAReferenceIsCountedLikeALoad)
{
    HMODULE loaded = LoadLibraryA ("HID.DLL");
    ASSERT_NE (loaded, nullptr);
    HMODULE counted = nullptr;
    ASSERT_TRUE (GetModuleHandleExA (0, "hid", &counted));
    EXPECT_EQ (counted, loaded);
    EXPECT_TRUE (FreeLibrary (counted));
    EXPECT_EQ (GetModuleHandleA ("HID.DLL"), loaded) << "the load of LoadLibraryA is still there";
    EXPECT_TRUE (FreeLibrary (loaded));
    EXPECT_EQ (GetModuleHandleA ("HID.DLL"), nullptr);
}
