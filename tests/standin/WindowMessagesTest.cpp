#include "win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
struct Received
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

std::vector<Received> received;

LRESULT CALLBACK recordingProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER)
        received.push_back ({ message, wParam, lParam, GetCurrentThreadId() });
    return DefWindowProcA (window, message, wParam, lParam);
}

class StandinWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        received.clear();
        WNDCLASSA windowClass {};
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.hInstance = GetModuleHandleA (nullptr);
        windowClass.hCursor = LoadCursorA (nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
        windowClass.lpszClassName = "STANDIN_TEST_CLASS";
        ASSERT_NE (RegisterClassA (&windowClass), 0);
        window = CreateWindowExA (0, "STANDIN_TEST_CLASS", "test", WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0, 10, 10,
                                  nullptr, nullptr, GetModuleHandleA (nullptr), nullptr);
        ASSERT_NE (window, nullptr);
    }

    void TearDown() override
    {
        if (IsWindow (window))
            DestroyWindow (window);
        UnregisterClassA ("STANDIN_TEST_CLASS", GetModuleHandleA (nullptr));
    }

    static int pump()
    {
        int count = 0;
        MSG message;
        while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
        {
            DispatchMessageA (&message);
            ++count;
        }
        return count;
    }

    HWND window = nullptr;
};

struct PostFromThread
{
    HWND window;
    static DWORD WINAPI run (LPVOID parameter)
    {
        auto* self = static_cast<PostFromThread*> (parameter);
        return PostMessageA (self->window, WM_USER + 3, 42, 0) ? 1 : 0;
    }
};
} // namespace

TEST_F (StandinWindows, MessagePostedFromAnotherThreadIsDispatchedOnTheOwnersThread)
{
    PostFromThread poster { window };
    HANDLE thread = CreateThread (nullptr, 0, PostFromThread::run, &poster, 0, nullptr);
    ASSERT_EQ (WaitForSingleObject (thread, 5000), WAIT_OBJECT_0);
    CloseHandle (thread);

    EXPECT_TRUE (received.empty()); // nothing runs until the owner pumps
    EXPECT_EQ (pump(), 1);
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].message, static_cast<UINT> (WM_USER + 3));
    EXPECT_EQ (received[0].wParam, 42u);
    EXPECT_EQ (received[0].thread, GetCurrentThreadId());
}

TEST_F (StandinWindows, MessagesKeepTheirOrderAndDieWithTheirWindow)
{
    for (WPARAM i = 0; i < 5; ++i)
        PostMessageA (window, WM_USER + 1, i, static_cast<LPARAM> (i * 10));
    pump();
    ASSERT_EQ (received.size(), 5u);
    for (WPARAM i = 0; i < 5; ++i)
        EXPECT_EQ (received[i].wParam, i);

    received.clear();
    PostMessageA (window, WM_USER + 1, 9, 0);
    DestroyWindow (window);
    EXPECT_EQ (pump(), 0);
    EXPECT_TRUE (received.empty());
    EXPECT_FALSE (PostMessageA (window, WM_USER + 1, 9, 0));
}

TEST_F (StandinWindows, ClassRulesAndOwnership)
{
    WNDCLASSA duplicate {};
    duplicate.lpfnWndProc = recordingProcedure;
    duplicate.hInstance = GetModuleHandleA (nullptr);
    duplicate.lpszClassName = "standin_test_class"; // class names ignore case
    EXPECT_EQ (RegisterClassA (&duplicate), 0);
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_CLASS_ALREADY_EXISTS));

    EXPECT_FALSE (UnregisterClassA ("STANDIN_TEST_CLASS", GetModuleHandleA (nullptr)));
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_CLASS_HAS_WINDOWS));

    EXPECT_EQ (CreateWindowExA (0, "NO_SUCH_CLASS", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);

    struct DestroyElsewhere
    {
        static DWORD WINAPI run (LPVOID w) { return DestroyWindow (static_cast<HWND> (w)); }
    };
    HANDLE thread = CreateThread (nullptr, 0, DestroyElsewhere::run, window, 0, nullptr);
    WaitForSingleObject (thread, 5000);
    DWORD destroyed = 1;
    GetExitCodeThread (thread, &destroyed);
    CloseHandle (thread);
    EXPECT_EQ (destroyed, 0u); // only the owner thread destroys its window
    EXPECT_TRUE (IsWindow (window));
    EXPECT_EQ (GetWindowThreadProcessId (window, nullptr), GetCurrentThreadId());
}

TEST_F (StandinWindows, WakeHookRunsOnEveryPostUntilRemoved)
{
    static std::atomic<int> wakes { 0 };
    wakes = 0;
    StandinSetWakeHook ([] (void* context) { static_cast<std::atomic<int>*> (context)->fetch_add (1); }, &wakes);

    PostFromThread poster { window };
    HANDLE thread = CreateThread (nullptr, 0, PostFromThread::run, &poster, 0, nullptr);
    WaitForSingleObject (thread, 5000);
    CloseHandle (thread);
    EXPECT_EQ (wakes.load(), 1);

    StandinSetWakeHook (nullptr, nullptr);
    PostMessageA (window, WM_USER + 1, 0, 0);
    EXPECT_EQ (wakes.load(), 1);
    EXPECT_EQ (pump(), 2);
}

TEST_F (StandinWindows, GetMessageReturnsFalseOnQuit)
{
    PostMessageA (window, WM_USER + 2, 1, 0);
    PostQuitMessage (3);
    MSG message;
    ASSERT_TRUE (GetMessageA (&message, nullptr, 0, 0));
    DispatchMessageA (&message);
    EXPECT_FALSE (GetMessageA (&message, nullptr, 0, 0));
    EXPECT_EQ (message.message, static_cast<UINT> (WM_QUIT));
    EXPECT_EQ (message.wParam, 3u);
    EXPECT_EQ (received.size(), 1u);
}
