// One initialised library per machine, finalising and starting again, and the entry point.
#include "LibraryFixture.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>

using Lifecycle = LibraryTest;

namespace
{
// Runs the helper program as a second process on the same machine; its
// output is a line of "name=value" words.
std::string runSecondProcess (const char* mode)
{
    const std::string command = std::string (SECOND_PROCESS_PATH) + " " + mode;
    FILE* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    std::string output;
    char chunk[256];
    while (std::fgets (chunk, sizeof chunk, pipe) != nullptr)
        output += chunk;
    const int status = ::pclose (pipe);
    return status == 0 ? output : output + " exit=" + std::to_string (status);
}
} // namespace

TEST_F (Lifecycle, SecondInitialiseIsRefusedAndChangesNothing)
{
    initialise();
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 0);
    // The callback settings survived: a plug is still announced.
    ASSERT_TRUE (bench::plugController (1));
    EXPECT_EQ (takeMessages(), std::vector<PostedMessage> ({ { kArrival, 0 } }));

    HID_Finalize();
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
    HID_SetCallback (client, kInput, kArrival, kRemoval);
    HID_Start();
    ASSERT_TRUE (bench::unplug (1));
    auto messages = takeMessages();
    EXPECT_EQ (std::count (messages.begin(), messages.end(), PostedMessage { kRemoval, 0 }), 1)
        << "the new window hears device changes";
}

TEST_F (Lifecycle, TheHidClassDriverIsHeldFromInitialiseToFinalise)
{
    ASSERT_EQ (GetModuleHandleA ("HID.DLL"), nullptr);
    initialise();
    EXPECT_NE (GetModuleHandleA ("HID.DLL"), nullptr);
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 0);
    EXPECT_NE (GetModuleHandleA ("HID.DLL"), nullptr) << "a refused initialise keeps the working time's module";
    HID_Finalize();
    EXPECT_EQ (GetModuleHandleA ("HID.DLL"), nullptr) << "finalising frees the module it loaded";
}

TEST_F (Lifecycle, FinaliseWithoutInitialiseIsHarmless)
{
    HID_Finalize();
    HID_Finalize();
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
}

TEST_F (Lifecycle, FinaliseEndsTheReadersAndClosesEveryHandle)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_Start();
    ASSERT_GE (bench::openHandles (1), 2u);
    HID_Finalize();
    EXPECT_EQ (bench::openHandles (1), 0u);
    EXPECT_EQ (bench::abandonedReads(), 0u);
    EXPECT_EQ (HID_Write (0, LibraryTest::reportMarked (1).data(), 64), 0);
}

TEST_F (Lifecycle, SecondProcessIsRefusedYetEnumeratesAndReads)
{
    initialise();
    EXPECT_EQ (runSecondProcess ("work"), "initialise=0 count=1 write=1 input=1 length=64 answer=248\n");
    HID_Finalize();
    EXPECT_EQ (runSecondProcess ("initialise"), "initialise=1\n") << "finalising ends the machine-wide lock";
}

// An initialised library has a window and may have readers running its
// code: from its HID_Initialize on it stays loaded, whatever thread frees it,
// and only its HID_Finalize gives the machine-wide instance back. A library
// that was never initialised unloads as any other.
TEST_F (Lifecycle, AnInitialisedLibraryStaysLoadedUntilTheProcessEnds)
{
    // A second copy of the library is a second library with its own state.
    const auto copyOf = [] (const char* name)
    {
        const auto copy = std::filesystem::path (HIDBRIDGE_LIBRARY_PATH).parent_path()
                          / (std::string (name) + std::to_string (getpid()) + ".so");
        std::filesystem::copy_file (HIDBRIDGE_LIBRARY_PATH, copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    };
    const auto loaded = [] (const std::filesystem::path& path)
    {
        void* again = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (again != nullptr)
            ::dlclose (again);
        return again != nullptr;
    };

    const auto initialised = copyOf ("hidbridge-copy-");
    void* other = ::dlopen (initialised.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (other, nullptr) << ::dlerror();
    auto initialiseOther = reinterpret_cast<int (*) (HINSTANCE)> (::dlsym (other, "HID_Initialize"));
    auto finaliseOther = reinterpret_cast<void (*)()> (::dlsym (other, "HID_Finalize"));
    ASSERT_TRUE (initialiseOther != nullptr && finaliseOther != nullptr);
    ASSERT_EQ (initialiseOther (GetModuleHandleA (nullptr)), 1);
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 0) << "the copy holds the machine-wide lock";

    ASSERT_EQ (::dlclose (other), 0);
    EXPECT_TRUE (loaded (initialised)) << "pinned by its initialising";
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 0) << "still initialised: the unload finalised nothing";
    finaliseOther();
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1) << "its HID_Finalize gave the instance back";
    std::filesystem::remove (initialised);

    // Refused while this one holds the instance: nothing of it runs, and it unloads.
    const auto refused = copyOf ("hidbridge-refused-");
    void* third = ::dlopen (refused.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (third, nullptr) << ::dlerror();
    auto initialiseThird = reinterpret_cast<int (*) (HINSTANCE)> (::dlsym (third, "HID_Initialize"));
    ASSERT_NE (initialiseThird, nullptr);
    EXPECT_EQ (initialiseThird (GetModuleHandleA (nullptr)), 0);
    ASSERT_EQ (::dlclose (third), 0);
    EXPECT_FALSE (loaded (refused));
    std::filesystem::remove (refused);
}
