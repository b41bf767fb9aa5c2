// LoadLibraryExA: which searches find a system library, which flags are
// refused, and how loads are counted.
#include "win32.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char* const kSystemLibrary = "HID.DLL";

struct SearchCase
{
    const char* what;
    DWORD flags;
};

// Loads the system library with `flags`, expecting it found; frees it again.
void expectFound (const char* name, DWORD flags)
{
    ASSERT_EQ (GetModuleHandleA (kSystemLibrary), nullptr) << "loaded before the case";
    HMODULE module = LoadLibraryExA (name, nullptr, flags);
    ASSERT_NE (module, nullptr) << "error " << GetLastError();
    EXPECT_EQ (GetModuleHandleA (kSystemLibrary), module);
    EXPECT_TRUE (FreeLibrary (module));
    EXPECT_EQ (GetModuleHandleA (kSystemLibrary), nullptr) << "one FreeLibrary per load";
}

void expectRefused (const char* name, HANDLE reserved, DWORD flags, DWORD error)
{
    SetLastError (0);
    EXPECT_EQ (LoadLibraryExA (name, reserved, flags), nullptr);
    EXPECT_EQ (GetLastError(), error);
    EXPECT_EQ (GetModuleHandleA (kSystemLibrary), nullptr) << "a refused load loads nothing";
}
} // namespace

TEST (StandinLoadLibraryEx, SearchesThatIncludeTheSystemFolderFindASystemLibrary)
{
    const SearchCase cases[] = {
        { "the standard search", 0 },
        { "the altered search path", LOAD_WITH_ALTERED_SEARCH_PATH },
        { "the system folder", LOAD_LIBRARY_SEARCH_SYSTEM32 },
        { "the default folders", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS },
        { "the program's and the system folder", LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 },
        { "added folders and the system folder", LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectFound (kSystemLibrary, c.flags);
    }
}

TEST (StandinLoadLibraryEx, NamesWithoutAnExtensionMeanTheDllAndAnyCaseMatches)
{
    expectFound ("hid", LOAD_LIBRARY_SEARCH_SYSTEM32);
    expectFound ("Hid.Dll", LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE module = LoadLibraryA ("hid");
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (GetModuleHandleA ("hid"), module);
    EXPECT_TRUE (FreeLibrary (module));
}

TEST (StandinLoadLibraryEx, SearchesOfOtherFoldersOnlyDoNotFindASystemLibrary)
{
    const SearchCase cases[] = {
        { "the program's folder", LOAD_LIBRARY_SEARCH_APPLICATION_DIR },
        { "added folders", LOAD_LIBRARY_SEARCH_USER_DIRS },
        { "the program's and added folders", LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectRefused (kSystemLibrary, nullptr, c.flags, ERROR_MOD_NOT_FOUND);
    }
    // A trailing point says the name has no extension: "HID", not "HID.DLL".
    expectRefused ("HID.", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32, ERROR_MOD_NOT_FOUND);
    expectRefused ("VXM-NO-SUCH.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32, ERROR_MOD_NOT_FOUND);
}

TEST (StandinLoadLibraryEx, ALoadedLibraryAnswersToItsNameWhateverTheSearch)
{
    HMODULE held = LoadLibraryExA (kSystemLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE (held, nullptr);
    HMODULE again = LoadLibraryExA ("hid.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    EXPECT_EQ (again, held);
    // Two loads, two frees: the module stays until the second.
    EXPECT_TRUE (FreeLibrary (again));
    EXPECT_EQ (GetModuleHandleA (kSystemLibrary), held);
    EXPECT_TRUE (FreeLibrary (held));
    EXPECT_EQ (GetModuleHandleA (kSystemLibrary), nullptr);
    SetLastError (0);
    EXPECT_FALSE (FreeLibrary (held));
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_INVALID_HANDLE));
}

TEST (StandinLoadLibraryEx, InvalidArgumentsAndFlagCombinationsAreRefused)
{
    struct RefusedCase
    {
        const char* what;
        const char* name;
        HANDLE reserved;
        DWORD flags;
    };
    int reservedObject = 0;
    const RefusedCase cases[] = {
        { "no name", nullptr, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32 },
        { "a reserved handle that is not null", kSystemLibrary, &reservedObject, LOAD_LIBRARY_SEARCH_SYSTEM32 },
        { "the altered search path with the system folder", kSystemLibrary, nullptr,
          LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_SEARCH_SYSTEM32 },
        { "the altered search path with the default folders", kSystemLibrary, nullptr,
          LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS },
        { "the library's own folder for a name without one", kSystemLibrary, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR },
        { "the library's own folder and the system folder for a name without one", kSystemLibrary, nullptr,
          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectRefused (c.name, c.reserved, c.flags, ERROR_INVALID_PARAMETER);
    }
}
