// The library's detach: at process end it neither waits for a reader nor
// takes a lock, and FreeLibrary with readers running leaves the library
// loaded and its readers working rather than unmapping code they run.
#include "LibraryFixture.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

using Detach = LibraryTest;

namespace
{
// Far longer than a detach that waits for nothing needs; a hung one never ends.
constexpr int kProcessBoundSeconds = 30;
constexpr auto kUnloadBound = std::chrono::seconds (30);

struct Ending
{
    std::string output;
    int status = -1;
};

// Runs the helper with a bound: killed when it has not ended by then.
Ending runDetachProcess (const char* mode)
{
    const std::string command = "timeout -s KILL " + std::to_string (kProcessBoundSeconds) + " "
                                + DETACH_PROCESS_PATH + " " + mode;
    Ending ending;
    FILE* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return ending;
    char chunk[256];
    while (std::fgets (chunk, sizeof chunk, pipe) != nullptr)
        ending.output += chunk;
    const int status = ::pclose (pipe);
    ending.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return ending;
}

// A second copy of the library: a second library with its own state.
struct LibraryCopy
{
    std::filesystem::path path = std::filesystem::path (HIDBRIDGE_LIBRARY_PATH).parent_path()
                                 / ("hidbridge-detach-" + std::to_string (getpid()) + ".so");
    void* handle = nullptr;

    LibraryCopy()
    {
        std::filesystem::copy_file (HIDBRIDGE_LIBRARY_PATH, path, std::filesystem::copy_options::overwrite_existing);
        handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LibraryCopy() { std::filesystem::remove (path); }

    template <typename Function>
    Function* symbol (const char* name)
    {
        return reinterpret_cast<Function*> (::dlsym (handle, name));
    }

    bool loaded() const
    {
        void* probe = ::dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (probe != nullptr)
            ::dlclose (probe);
        return probe != nullptr;
    }
};
} // namespace

TEST_F (Detach, TheProcessEndsAtOnceWhateverTheLibraryIsStuckIn)
{
    struct Case
    {
        const char* mode;
        const char* what;
    };
    const Case cases[] = {
        { "reader-stuck", "a reader that cannot see a request to stop" },
        { "lock-held", "the table lock held by another thread" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Ending ending = runDetachProcess (c.mode);
        EXPECT_EQ (ending.output, "stuck\n");
        EXPECT_EQ (ending.status, 0) << "137: still running after " << kProcessBoundSeconds << " s and killed";
        // The system took back the machine-wide instance with the process's handles.
        EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
        HID_Finalize();
    }
}

TEST_F (Detach, FreeLibraryWithReadersRunningKeepsTheLibraryAndItsReaders)
{
    LibraryCopy copy;
    ASSERT_NE (copy.handle, nullptr) << ::dlerror();
    auto* initialise = copy.symbol<int (HINSTANCE)> ("HID_Initialize");
    auto* start = copy.symbol<void()> ("HID_Start");
    auto* input = copy.symbol<void (int, unsigned char*, int*)> ("HID_Input");
    auto* finalise = copy.symbol<void()> ("HID_Finalize");
    ASSERT_TRUE (initialise && start && input && finalise);

    ASSERT_TRUE (bench::plugController (1));
    ASSERT_EQ (initialise (GetModuleHandleA (nullptr)), 1);
    start();
    ASSERT_GE (bench::openHandles (1), 1u) << "a reader holds the controller open";

    // The unload runs where a hang can be seen rather than suffered.
    std::promise<int> closed;
    auto closing = closed.get_future();
    std::thread ([&closed, handle = copy.handle] { closed.set_value (::dlclose (handle)); }).detach();
    ASSERT_EQ (closing.wait_for (kUnloadBound), std::future_status::ready) << "FreeLibrary hangs";
    EXPECT_EQ (closing.get(), 0);

    EXPECT_TRUE (copy.loaded()) << "a library with readers is not unmapped under them";
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 0) << "the copy still holds the machine-wide instance";

    bench::Report report (65, 0);
    report[1] = 0x5A;
    ASSERT_TRUE (bench::sendInputReport (1, report));
    unsigned char data[256] {};
    int length = 0;
    EXPECT_TRUE (pumpUntil ([&] {
        input (0, data, &length);
        return length == 64 && data[0] == 0x5A;
    })) << "the copy's reader still delivers";

    finalise();
    EXPECT_EQ (bench::openHandles (1), 0u) << "HID_Finalize still stops the readers";
    EXPECT_EQ (bench::abandonedReads(), 0u);
    EXPECT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
    EXPECT_TRUE (copy.loaded()) << "once pinned, the library stays for the rest of the process";
}
