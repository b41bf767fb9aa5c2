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

namespace
{
LRESULT CALLBACK firstProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_USER ? 1 : DefWindowProcA (window, message, wParam, lParam);
}

LRESULT CALLBACK secondProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_USER ? 2 : DefWindowProcA (window, message, wParam, lParam);
}

HINSTANCE someInstance (uintptr_t value)
{
    return reinterpret_cast<HINSTANCE> (value);
}

ATOM registerUnder (const char* name, HINSTANCE instance, WNDPROC procedure, UINT style = 0)
{
    WNDCLASSA windowClass {};
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    return RegisterClassA (&windowClass);
}

// What a window made of `name` under `instance` answers to WM_USER; 0 when
// it could not be made.
LRESULT madeAndAsked (const char* name, HINSTANCE instance, DWORD& error)
{
    SetLastError (ERROR_SUCCESS);
    HWND made = CreateWindowExA (0, name, "", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    error = GetLastError();
    if (made == nullptr)
        return 0;
    PostMessageA (made, WM_USER, 0, 0);
    MSG message {};
    LRESULT answer = 0;
    while (PeekMessageA (&message, made, 0, 0, PM_REMOVE))
        answer = DispatchMessageA (&message);
    DestroyWindow (made);
    return answer;
}
} // namespace

TEST_F (StandinWindows, AnApplicationClassIsFoundOnlyUnderItsInstance)
{
    const HINSTANCE first = someInstance (0x71000000);
    const HINSTANCE second = someInstance (0x72000000);
    ASSERT_NE (registerUnder ("LocalClass", first, firstProcedure), 0);
    ASSERT_NE (registerUnder ("LocalClass", second, secondProcedure), 0) << "the same name under another instance is another class";
    ASSERT_NE (registerUnder ("SharedClass", first, firstProcedure, CS_GLOBALCLASS), 0);
    ASSERT_NE (registerUnder ("ProgramClass", nullptr, secondProcedure), 0);

    struct Case
    {
        const char* label;
        const char* className;
        HINSTANCE instance;
        LRESULT answer; // 0: no window
        DWORD error;
    };
    const Case cases[] = {
        { "its own instance", "LocalClass", first, 1, ERROR_SUCCESS },
        { "the other instance's class of that name", "LocalClass", second, 2, ERROR_SUCCESS },
        { "an instance without such a class", "LocalClass", someInstance (0x73000000), 0, ERROR_CANNOT_FIND_WND_CLASS },
        { "no instance, none registered under the program", "LocalClass", nullptr, 0, ERROR_CANNOT_FIND_WND_CLASS },
        { "a global class from another instance", "SharedClass", second, 1, ERROR_SUCCESS },
        { "a global class without an instance", "SharedClass", nullptr, 1, ERROR_SUCCESS },
        { "registered without an instance, made under the program's", "ProgramClass", GetModuleHandleA (nullptr), 2,
          ERROR_SUCCESS },
        { "registered without an instance, made under another", "ProgramClass", first, 0, ERROR_CANNOT_FIND_WND_CLASS },
    };
    for (const auto& c : cases)
    {
        DWORD error = 0;
        EXPECT_EQ (madeAndAsked (c.className, c.instance, error), c.answer) << c.label;
        if (c.answer == 0)
        {
            EXPECT_EQ (error, c.error) << c.label;
        }
    }

    EXPECT_FALSE (UnregisterClassA ("LocalClass", someInstance (0x73000000)));
    EXPECT_EQ (GetLastError(), DWORD (ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_TRUE (UnregisterClassA ("LocalClass", first));
    DWORD error = 0;
    EXPECT_EQ (madeAndAsked ("LocalClass", first, error), 0) << "gone from its instance";
    EXPECT_EQ (madeAndAsked ("LocalClass", second, error), 2) << "still there under the other";
    EXPECT_TRUE (UnregisterClassA ("LocalClass", second));
    EXPECT_TRUE (UnregisterClassA ("SharedClass", first));
    EXPECT_TRUE (UnregisterClassA ("ProgramClass", GetModuleHandleA (nullptr)));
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

namespace
{
// Sends WM_USER + 5 to `window` from its own thread and keeps the answer.
struct SendFromThread
{
    HWND window;
    UINT timeoutMs; // 0: SendMessageA, no time-out
    LRESULT answer = -1;
    BOOL sent = FALSE;
    DWORD error = 0;
    static DWORD WINAPI run (LPVOID parameter)
    {
        auto* self = static_cast<SendFromThread*> (parameter);
        if (self->timeoutMs == 0)
        {
            self->answer = SendMessageA (self->window, WM_USER + 5, 7, 0);
            self->sent = TRUE;
            return 0;
        }
        DWORD_PTR result = 0;
        self->sent = SendMessageTimeoutA (self->window, WM_USER + 5, 7, 0, SMTO_NORMAL, self->timeoutMs, &result) != 0;
        self->error = GetLastError();
        self->answer = LRESULT (result);
        return 0;
    }
};

LRESULT CALLBACK answeringProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER)
    {
        received.push_back ({ message, wParam, lParam, GetCurrentThreadId() });
        return LRESULT (wParam * 6);
    }
    return DefWindowProcA (window, message, wParam, lParam);
}
} // namespace

TEST_F (StandinWindows, AMessageSentFromAnotherThreadRunsOnTheOwnersThreadAheadOfPostedOnes)
{
    UnregisterClassA ("ANSWERING", GetModuleHandleA (nullptr));
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = answeringProcedure;
    windowClass.lpszClassName = "ANSWERING";
    ASSERT_NE (RegisterClassA (&windowClass), 0);
    HWND answering = CreateWindowExA (0, "ANSWERING", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE (PostMessageA (answering, WM_USER + 1, 1, 0));

    SendFromThread sender { answering, 0 };
    HANDLE thread = CreateThread (nullptr, 0, SendFromThread::run, &sender, 0, nullptr);
    EXPECT_EQ (WaitForSingleObject (thread, 200), DWORD (WAIT_TIMEOUT)) << "the sender waits for the answer";
    EXPECT_TRUE (received.empty()) << "nothing runs until the owner retrieves messages";

    MSG message {};
    ASSERT_TRUE (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ (received.size(), 1u) << "the sent message ran inside PeekMessage";
    EXPECT_EQ (received[0].message, UINT (WM_USER + 5));
    EXPECT_EQ (received[0].thread, GetCurrentThreadId());
    EXPECT_EQ (message.message, UINT (WM_USER + 1)) << "and PeekMessage handed out the posted one, not the sent one";
    ASSERT_EQ (WaitForSingleObject (thread, 5000), DWORD (WAIT_OBJECT_0));
    CloseHandle (thread);
    EXPECT_TRUE (sender.sent);
    EXPECT_EQ (sender.answer, 42);
    DestroyWindow (answering);
    UnregisterClassA ("ANSWERING", nullptr);
}

TEST_F (StandinWindows, ASendThatTimesOutIsWithdrawnAndAnEndedThreadAnswersNothing)
{
    UnregisterClassA ("ANSWERING", GetModuleHandleA (nullptr));
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = answeringProcedure;
    windowClass.lpszClassName = "ANSWERING";
    ASSERT_NE (RegisterClassA (&windowClass), 0);
    HWND answering = CreateWindowExA (0, "ANSWERING", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);

    SendFromThread sender { answering, 50 };
    HANDLE thread = CreateThread (nullptr, 0, SendFromThread::run, &sender, 0, nullptr);
    ASSERT_EQ (WaitForSingleObject (thread, 5000), DWORD (WAIT_OBJECT_0)) << "a thread that does not answer holds nobody for ever";
    CloseHandle (thread);
    EXPECT_FALSE (sender.sent);
    EXPECT_EQ (sender.error, DWORD (ERROR_TIMEOUT));
    pump();
    EXPECT_TRUE (received.empty()) << "the unanswered message does not run later";
    DestroyWindow (answering);
    UnregisterClassA ("ANSWERING", nullptr);

    // A window whose thread has ended is gone with it.
    struct MakeWindowAndEnd
    {
        static DWORD WINAPI run (LPVOID result)
        {
            *static_cast<HWND*> (result) = CreateWindowExA (0, "STANDIN_TEST_CLASS", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                                            GetModuleHandleA (nullptr), nullptr);
            return 0;
        }
    };
    HWND orphan = nullptr;
    thread = CreateThread (nullptr, 0, MakeWindowAndEnd::run, &orphan, 0, nullptr);
    ASSERT_EQ (WaitForSingleObject (thread, 5000), DWORD (WAIT_OBJECT_0));
    CloseHandle (thread);
    ASSERT_NE (orphan, nullptr);
    DWORD_PTR result = 0;
    EXPECT_EQ (SendMessageTimeoutA (orphan, WM_USER + 5, 7, 0, SMTO_NORMAL, 5000, &result), 0);
    EXPECT_EQ (GetLastError(), DWORD (ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F (StandinWindows, TwoThreadsSendingToEachOtherBothGetTheirAnswers)
{
    // While this thread waits for its own send, the other thread's send to
    // this thread's window runs.
    struct Counterpart
    {
        HWND here;
        HWND there = nullptr;
        HANDLE ready = CreateEventA (nullptr, TRUE, FALSE, nullptr);
        LRESULT answer = -1;
        static LRESULT CALLBACK sendBack (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            if (message == WM_USER + 6)
                return SendMessageA (reinterpret_cast<HWND> (lParam), WM_USER + 5, wParam, 0) + 1;
            return DefWindowProcA (window, message, wParam, lParam);
        }
        static DWORD WINAPI run (LPVOID parameter)
        {
            auto* self = static_cast<Counterpart*> (parameter);
            WNDCLASSA windowClass {};
            windowClass.lpfnWndProc = sendBack;
            windowClass.lpszClassName = "SENDING_BACK";
            RegisterClassA (&windowClass);
            self->there = CreateWindowExA (0, "SENDING_BACK", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
            SetEvent (self->ready);
            MSG message {};
            while (GetMessageA (&message, nullptr, 0, 0))
                DispatchMessageA (&message);
            DestroyWindow (self->there);
            return 0;
        }
    };
    UnregisterClassA ("ANSWERING", GetModuleHandleA (nullptr));
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = answeringProcedure;
    windowClass.lpszClassName = "ANSWERING";
    ASSERT_NE (RegisterClassA (&windowClass), 0);
    Counterpart counterpart { CreateWindowExA (0, "ANSWERING", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) };
    HANDLE thread = CreateThread (nullptr, 0, Counterpart::run, &counterpart, 0, nullptr);
    ASSERT_EQ (WaitForSingleObject (counterpart.ready, 5000), DWORD (WAIT_OBJECT_0));

    EXPECT_EQ (SendMessageA (counterpart.there, WM_USER + 6, 3, reinterpret_cast<LPARAM> (counterpart.here)), 19);
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].thread, GetCurrentThreadId());

    PostMessageA (counterpart.there, WM_QUIT, 0, 0);
    ASSERT_EQ (WaitForSingleObject (thread, 5000), DWORD (WAIT_OBJECT_0));
    CloseHandle (thread);
    CloseHandle (counterpart.ready);
    DestroyWindow (counterpart.here);
    UnregisterClassA ("ANSWERING", nullptr);
    UnregisterClassA ("SENDING_BACK", nullptr);
}

namespace
{
struct DestroyStep
{
    UINT message;
    bool windowStillThere;
};

std::vector<DestroyStep> destroySteps;

LRESULT CALLBACK destroyRecordingProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY || message == WM_NCDESTROY)
        destroySteps.push_back ({ message, IsWindow (window) != FALSE });
    return DefWindowProcA (window, message, wParam, lParam);
}

// A window of its own class whose procedure records how it is destroyed.
HWND makeDestroyRecordingWindow()
{
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = destroyRecordingProcedure;
    windowClass.hInstance = GetModuleHandleA (nullptr);
    windowClass.lpszClassName = "STANDIN_DESTROY_CLASS";
    RegisterClassA (&windowClass);
    return CreateWindowExA (0, "STANDIN_DESTROY_CLASS", "destroyed", WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0, 10, 10,
                            nullptr, nullptr, GetModuleHandleA (nullptr), nullptr);
}
} // namespace

// Whether DestroyWindow is called directly or by the default handling of
// WM_CLOSE, the procedure hears WM_DESTROY and then WM_NCDESTROY while the
// window still exists, and the window is gone once DestroyWindow returns.
TEST (StandinWindowDestruction, TheProcedureHearsDestroyThenNonClientDestroy)
{
    struct Case
    {
        const char* what;
        void (*destroy) (HWND);
    };
    const Case cases[] = {
        { "DestroyWindow", [] (HWND w) { EXPECT_TRUE (DestroyWindow (w)); } },
        { "WM_CLOSE to the default procedure", [] (HWND w) { DefWindowProcA (w, WM_CLOSE, 0, 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        destroySteps.clear();
        HWND window = makeDestroyRecordingWindow();
        ASSERT_NE (window, nullptr);
        c.destroy (window);
        ASSERT_EQ (destroySteps.size(), 2u);
        EXPECT_EQ (destroySteps[0].message, UINT { WM_DESTROY });
        EXPECT_EQ (destroySteps[1].message, UINT { WM_NCDESTROY });
        EXPECT_TRUE (destroySteps[0].windowStillThere && destroySteps[1].windowStillThere);
        EXPECT_FALSE (IsWindow (window));
        EXPECT_FALSE (DestroyWindow (window)) << "a destroyed window cannot be destroyed again";
        EXPECT_EQ (destroySteps.size(), 2u) << "nor heard from again";
    }
    EXPECT_TRUE (UnregisterClassA ("STANDIN_DESTROY_CLASS", GetModuleHandleA (nullptr)));
}
