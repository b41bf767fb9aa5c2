#include "win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

DWORD WINAPI waitOnEvent (LPVOID parameter)
{
    return WaitForSingleObject (static_cast<HANDLE> (parameter), 5000) == WAIT_OBJECT_0 ? 1 : 0;
}

DWORD WINAPI returnSeven (LPVOID) { return 7; }

DWORD WINAPI exitWithNine (LPVOID)
{
    ExitThread (9);
    return 0;
}

DWORD threadResult (HANDLE thread)
{
    EXPECT_EQ (WaitForSingleObject (thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE (GetExitCodeThread (thread, &code));
    return code;
}
} // namespace

TEST (StandinEvents, WaitTimesOutWhenNotSignalled)
{
    HANDLE event = CreateEventA (nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE (event, nullptr);
    const auto start = Clock::now();
    EXPECT_EQ (WaitForSingleObject (event, 50), WAIT_TIMEOUT);
    EXPECT_GE (Clock::now() - start, std::chrono::milliseconds (50));
    EXPECT_EQ (WaitForSingleObject (event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE (CloseHandle (event));
}

TEST (StandinEvents, AutoResetEventWakesExactlyOneWaiter)
{
    HANDLE event = CreateEventA (nullptr, FALSE, FALSE, nullptr);
    HANDLE first = CreateThread (nullptr, 0, waitOnEvent, event, 0, nullptr);
    HANDLE second = CreateThread (nullptr, 0, waitOnEvent, event, 0, nullptr);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    SetEvent (event);
    // Exactly one of the two ends signalled; the event is consumed.
    const bool firstDone = WaitForSingleObject (first, 2000) == WAIT_OBJECT_0;
    const bool secondDone = WaitForSingleObject (second, firstDone ? 200 : 2000) == WAIT_OBJECT_0;
    EXPECT_NE (firstDone, secondDone);
    EXPECT_EQ (WaitForSingleObject (event, 0), WAIT_TIMEOUT);

    SetEvent (event); // releases the other one
    EXPECT_EQ (threadResult (first), 1u);
    EXPECT_EQ (threadResult (second), 1u);
    for (HANDLE h : { first, second, event })
        CloseHandle (h);
}

TEST (StandinEvents, ManualResetEventStaysSignalledUntilReset)
{
    HANDLE event = CreateEventA (nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ (WaitForSingleObject (event, 0), WAIT_OBJECT_0);
    EXPECT_EQ (WaitForSingleObject (event, 0), WAIT_OBJECT_0);
    ResetEvent (event);
    EXPECT_EQ (WaitForSingleObject (event, 0), WAIT_TIMEOUT);
    CloseHandle (event);
}

TEST (StandinThreads, ThreadHandleIsSignalledWithItsExitCode)
{
    HANDLE returned = CreateThread (nullptr, 0, returnSeven, nullptr, 0, nullptr);
    HANDLE exited = CreateThread (nullptr, 0, exitWithNine, nullptr, 0, nullptr);
    EXPECT_EQ (threadResult (returned), 7u);
    EXPECT_EQ (threadResult (exited), 9u);
    CloseHandle (returned);
    CloseHandle (exited);
}

TEST (StandinHandles, ClosedOrUnknownHandlesFail)
{
    HANDLE event = CreateEventA (nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE (CloseHandle (event));
    EXPECT_FALSE (CloseHandle (event));
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_INVALID_HANDLE));
    EXPECT_EQ (WaitForSingleObject (event, 0), WAIT_FAILED);
    EXPECT_FALSE (SetEvent (event));
    // A new object never reuses the closed handle's value.
    HANDLE next = CreateEventA (nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE (next, event);
    CloseHandle (next);
}

TEST (StandinModules, ProgramModuleAndHidLibrary)
{
    EXPECT_NE (GetModuleHandleA (nullptr), nullptr);
    HMODULE hid = LoadLibraryA ("hid.dll");
    ASSERT_NE (hid, nullptr);
    EXPECT_EQ (GetModuleHandleA ("HID.DLL"), hid);
    EXPECT_TRUE (FreeLibrary (hid));
    EXPECT_EQ (LoadLibraryA ("NOSUCH.DLL"), nullptr);
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_MOD_NOT_FOUND));
}
