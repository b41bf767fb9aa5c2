// Checks of what the Win32 subset and hidbridge show on a machine without a
// controller. The same checks run against the stand-in on Linux and against a
// real Win32 (Wine) with the Windows build, so that every answer the
// stand-in gives can be compared with the real one.
//
// Usage: conformance              run every check, print one line per check;
//                                 behind the stand-in, last the checks with
//                                 the bench's controller
//        conformance with-controller FIFO REVISION
//                                 only the checks with a controller, the test
//                                 bed's (plugged at REVISION, switched through
//                                 its control FIFO)
//        conformance child VERB   one step of a check in a second process;
//                                 the exit code is the step's answer
#include "Checks.h"
#include "Target.h"
#include "WithController.h"

#include "hidbridge.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
using conformance::Checks;

const char* const kLibraryMutex = "Global\\ZOVAREVA";
const char* const kLibraryClass = "HIDCOM";
const char* const kTestMutex = "Global\\VXM-CONFORMANCE-MUTEX";
const char* const kTestClass = "VXM-Conformance-Class";

// Answers of the child process steps. Offset from 0 and 1 so that a child
// that crashes or cannot start is not mistaken for an answer.
const int kChildNo = 10;
const int kChildYes = 11;
const int kChildBadVerb = 12;

const long kLargestRevision = 9999; // four decimal digits behind "&REV_"

HINSTANCE programInstance()
{
    return GetModuleHandleA (nullptr);
}

// ---------------------------------------------------------------------------
// Threads

struct ThreadBody
{
    std::function<DWORD()> body;
};

DWORD WINAPI runThreadBody (LPVOID parameter)
{
    return static_cast<ThreadBody*> (parameter)->body();
}

// Runs `body` on a new thread and waits for it to end; its exit code.
DWORD onThread (std::function<DWORD()> body)
{
    ThreadBody start { std::move (body) };
    HANDLE thread = CreateThread (nullptr, 0, runThreadBody, &start, 0, nullptr);
    if (thread == nullptr)
        return 0xDEADu;
    WaitForSingleObject (thread, INFINITE);
    DWORD code = 0xDEADu;
    GetExitCodeThread (thread, &code);
    CloseHandle (thread);
    return code;
}

// ---------------------------------------------------------------------------
// A window procedure that records the messages of the test range.

const UINT kFirstTestMessage = WM_USER + 0x100;
const UINT kLastTestMessage = WM_USER + 0x1FF;
const LRESULT kProcedureAnswer = 0x1234;

struct Delivery
{
    DWORD thread;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::mutex deliveriesLock;
std::vector<Delivery> deliveries;

std::vector<Delivery> takeDeliveries()
{
    std::lock_guard<std::mutex> guard (deliveriesLock);
    auto taken = std::move (deliveries);
    deliveries.clear();
    return taken;
}

// What the test windows heard of their destruction, in order.
std::vector<std::pair<HWND, UINT>> destroyMessages;

std::vector<std::pair<HWND, UINT>> takeDestroyMessages()
{
    std::lock_guard<std::mutex> guard (deliveriesLock);
    return std::exchange (destroyMessages, {});
}

LRESULT CALLBACK recordingProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY || message == WM_NCDESTROY)
    {
        std::lock_guard<std::mutex> guard (deliveriesLock);
        destroyMessages.emplace_back (window, message);
    }
    if (message >= kFirstTestMessage && message <= kLastTestMessage)
    {
        std::lock_guard<std::mutex> guard (deliveriesLock);
        deliveries.push_back ({ GetCurrentThreadId(), window, message, wParam, lParam });
        return kProcedureAnswer + static_cast<LRESULT> (message - kFirstTestMessage);
    }
    return DefWindowProcA (window, message, wParam, lParam);
}

ATOM registerTestClass (const char* name)
{
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = recordingProcedure;
    windowClass.hInstance = programInstance();
    windowClass.hCursor = LoadCursorA (nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
    windowClass.lpszClassName = name;
    return RegisterClassA (&windowClass);
}

HWND createHiddenWindow (const char* title)
{
    return CreateWindowExA (0, kTestClass, title, WS_OVERLAPPEDWINDOW | WS_DISABLED, 0, 0, 10, 10,
                            nullptr, nullptr, programInstance(), nullptr);
}

// Takes the next message of the test range from this thread's queue.
bool nextTestMessage (MSG& message, HWND window = nullptr, UINT first = kFirstTestMessage, UINT last = kLastTestMessage)
{
    return PeekMessageA (&message, window, first, last, PM_REMOVE) != FALSE;
}

void drainTestMessages()
{
    MSG message;
    while (nextTestMessage (message)) {}
}

// ---------------------------------------------------------------------------

void checkEventsAndThreads (Checks& c)
{
    c.group ("events and threads");

    HANDLE autoReset = CreateEventA (nullptr, FALSE, FALSE, nullptr);
    c.check ("CreateEventA gives an auto-reset event", autoReset != nullptr);
    c.equal ("an unsignalled event times out", WaitForSingleObject (autoReset, 20), WAIT_TIMEOUT);
    SetEvent (autoReset);
    c.equal ("a set auto-reset event satisfies one wait", WaitForSingleObject (autoReset, 0), WAIT_OBJECT_0);
    c.equal ("and is reset by it", WaitForSingleObject (autoReset, 0), WAIT_TIMEOUT);

    HANDLE manual = CreateEventA (nullptr, TRUE, TRUE, nullptr);
    c.equal ("an initially set manual-reset event satisfies a wait", WaitForSingleObject (manual, 0), WAIT_OBJECT_0);
    c.equal ("and stays set for the next", WaitForSingleObject (manual, 0), WAIT_OBJECT_0);
    ResetEvent (manual);
    c.equal ("until ResetEvent", WaitForSingleObject (manual, 0), WAIT_TIMEOUT);
    CloseHandle (manual);

    // Another thread sets the event that this thread waits for without a time-out.
    HANDLE release = CreateEventA (nullptr, FALSE, FALSE, nullptr);
    struct Setter
    {
        HANDLE event;
        static DWORD WINAPI run (LPVOID self)
        {
            auto* setter = static_cast<Setter*> (self);
            return SetEvent (setter->event) ? 0 : 1;
        }
    } setter { autoReset };
    HANDLE thread = CreateThread (nullptr, 0, Setter::run, &setter, 0, nullptr);
    c.equal ("an event set by another thread ends an infinite wait", WaitForSingleObject (autoReset, INFINITE), WAIT_OBJECT_0);
    WaitForSingleObject (thread, INFINITE);
    CloseHandle (thread);

    // A thread's handle is signalled when it ends, and keeps its exit code.
    struct Blocked
    {
        HANDLE release;
        static DWORD WINAPI run (LPVOID self)
        {
            WaitForSingleObject (static_cast<Blocked*> (self)->release, INFINITE);
            return 42;
        }
    } blocked { release };
    DWORD id = 0;
    thread = CreateThread (nullptr, 0, Blocked::run, &blocked, 0, &id);
    c.check ("CreateThread gives a handle and an id", thread != nullptr && id != 0);
    DWORD code = 0;
    c.check ("a running thread's exit code is STILL_ACTIVE",
             GetExitCodeThread (thread, &code) && code == STILL_ACTIVE, "got " + std::to_string (code));
    c.equal ("a running thread's handle is not signalled", WaitForSingleObject (thread, 0), WAIT_TIMEOUT);
    SetEvent (release);
    c.equal ("an ended thread's handle is signalled", WaitForSingleObject (thread, INFINITE), WAIT_OBJECT_0);
    c.check ("an ended thread keeps its result as exit code",
             GetExitCodeThread (thread, &code) && code == 42, "got " + std::to_string (code));
    CloseHandle (thread);

    c.equal ("ExitThread ends a thread with its code", onThread ([] () -> DWORD { ExitThread (7); return 0; }), DWORD { 7 });

    c.check ("CloseHandle closes an event", CloseHandle (autoReset) != FALSE);
    SetLastError (0);
    c.equal ("a wait on a closed handle fails", WaitForSingleObject (autoReset, 0), WAIT_FAILED);
    c.equal ("with ERROR_INVALID_HANDLE", GetLastError(), DWORD { ERROR_INVALID_HANDLE });
    CloseHandle (release);
}

void checkNamedMutexes (Checks& c)
{
    c.group ("named mutexes");

    SetLastError (0);
    c.check ("OpenMutexA of a name nobody created fails", OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kTestMutex) == nullptr);
    c.equal ("with ERROR_FILE_NOT_FOUND", GetLastError(), DWORD { ERROR_FILE_NOT_FOUND });

    HANDLE first = CreateMutexA (nullptr, TRUE, kTestMutex);
    const DWORD createError = GetLastError();
    c.check ("CreateMutexA creates a new named mutex", first != nullptr && createError != ERROR_ALREADY_EXISTS);
    HANDLE opened = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kTestMutex);
    c.check ("OpenMutexA then finds it", opened != nullptr);

    HANDLE second = CreateMutexA (nullptr, TRUE, kTestMutex);
    c.check ("CreateMutexA of an existing name gives a handle", second != nullptr);
    c.equal ("and ERROR_ALREADY_EXISTS", GetLastError(), DWORD { ERROR_ALREADY_EXISTS });
    c.equal ("the owning thread acquires it again at once", WaitForSingleObject (second, 0), WAIT_OBJECT_0);

    c.equal ("another thread cannot acquire an owned mutex",
             onThread ([opened] { return WaitForSingleObject (opened, 0); }), DWORD { WAIT_TIMEOUT });
    c.equal ("another thread cannot release it",
             onThread ([opened] () -> DWORD { return ReleaseMutex (opened) ? 0 : GetLastError(); }),
             DWORD { ERROR_NOT_OWNER });

    // Owned twice (creation and wait): two releases free it, a third fails.
    c.check ("the owner releases its first ownership", ReleaseMutex (first) != FALSE);
    c.equal ("another thread still cannot acquire it",
             onThread ([opened] { return WaitForSingleObject (opened, 0); }), DWORD { WAIT_TIMEOUT });
    c.check ("the owner releases its second ownership", ReleaseMutex (second) != FALSE);
    SetLastError (0);
    c.check ("a release without ownership fails", ReleaseMutex (first) == FALSE);
    c.equal ("with ERROR_NOT_OWNER", GetLastError(), DWORD { ERROR_NOT_OWNER });
    c.equal ("a free mutex is acquired by another thread",
             onThread ([opened] { return WaitForSingleObject (opened, 0); }), DWORD { WAIT_OBJECT_0 });
    c.equal ("which then ended without releasing it: the next wait reports it abandoned",
             WaitForSingleObject (first, 0), WAIT_ABANDONED);
    c.equal ("and after that the mutex is owned normally", WaitForSingleObject (first, 0), WAIT_OBJECT_0);
    ReleaseMutex (first);
    ReleaseMutex (first);

    // Machine-wide: a second process sees it while a handle is open.
    c.equal ("a second process finds the mutex", conformance::runSelf ({ "child", "exists", kTestMutex }), kChildYes);
    WaitForSingleObject (first, 0);
    c.equal ("a second process cannot acquire it while this thread owns it",
             conformance::runSelf ({ "child", "take", kTestMutex }), kChildNo);
    ReleaseMutex (first);
    c.equal ("a second process acquires it once released",
             conformance::runSelf ({ "child", "take", kTestMutex }), kChildYes);
    c.equal ("a second process takes it and ends without releasing it",
             conformance::runSelf ({ "child", "own", kTestMutex }), kChildYes);
    c.equal ("the next wait here reports it abandoned", WaitForSingleObject (first, 0), WAIT_ABANDONED);
    ReleaseMutex (first);
    c.equal ("after a release a second process acquires it normally",
             conformance::runSelf ({ "child", "take", kTestMutex }), kChildYes);

    CloseHandle (opened);
    CloseHandle (second);
    CloseHandle (first);
    c.check ("closing the last handle ends the mutex", OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kTestMutex) == nullptr);
    c.equal ("for a second process too", conformance::runSelf ({ "child", "exists", kTestMutex }), kChildNo);
}

void checkWindowClasses (Checks& c)
{
    c.group ("window classes");

    c.check ("RegisterClassA gives an atom for a new class", registerTestClass (kTestClass) != 0);
    SetLastError (0);
    c.check ("registering the class again fails", registerTestClass (kTestClass) == 0);
    c.equal ("with ERROR_CLASS_ALREADY_EXISTS", GetLastError(), DWORD { ERROR_CLASS_ALREADY_EXISTS });
    SetLastError (0);
    c.check ("class names do not depend on case", registerTestClass ("vxm-conformance-CLASS") == 0
                                                      && GetLastError() == ERROR_CLASS_ALREADY_EXISTS);

    SetLastError (0);
    HWND none = CreateWindowExA (0, "VXM-No-Such-Class", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                 nullptr, nullptr, programInstance(), nullptr);
    const DWORD noClass = GetLastError();
    c.check ("CreateWindowExA with an unknown class fails", none == nullptr);
    // Windows answers ERROR_CANNOT_FIND_WND_CLASS; Wine, ERROR_CLASS_DOES_NOT_EXIST.
    c.check ("with a missing-class error", noClass == ERROR_CANNOT_FIND_WND_CLASS || noClass == ERROR_CLASS_DOES_NOT_EXIST,
             "got " + std::to_string (noClass));

    HWND window = CreateWindowExA (0, "vxm-conformance-class", "Conformance", WS_OVERLAPPEDWINDOW | WS_DISABLED,
                                   0, 0, 10, 10, nullptr, nullptr, programInstance(), nullptr);
    c.check ("CreateWindowExA finds the class by another case", window != nullptr);

    SetLastError (0);
    c.check ("a class with a window cannot be unregistered", UnregisterClassA (kTestClass, programInstance()) == FALSE);
    c.equal ("with ERROR_CLASS_HAS_WINDOWS", GetLastError(), DWORD { ERROR_CLASS_HAS_WINDOWS });
    DestroyWindow (window);
    c.check ("without windows it can", UnregisterClassA (kTestClass, programInstance()) != FALSE);
    SetLastError (0);
    c.check ("unregistering it again fails", UnregisterClassA (kTestClass, programInstance()) == FALSE);
    c.equal ("with ERROR_CLASS_DOES_NOT_EXIST", GetLastError(), DWORD { ERROR_CLASS_DOES_NOT_EXIST });
}

void checkHiddenWindowsAndMessages (Checks& c)
{
    c.group ("hidden windows and posted messages");
    registerTestClass (kTestClass);
    drainTestMessages();
    takeDeliveries();

    HWND window = createHiddenWindow ("Conformance");
    c.check ("a hidden, disabled window is created", window != nullptr && IsWindow (window));
    c.equal ("ShowWindow reports a window made without WS_VISIBLE as hidden", ShowWindow (window, SW_HIDE), BOOL { FALSE });
    DWORD process = 0;
    c.equal ("the window belongs to the creating thread", GetWindowThreadProcessId (window, &process), GetCurrentThreadId());
    c.equal ("and to this process", process, GetCurrentProcessId());

    // Posted, not sent: nothing runs until this thread takes and dispatches it.
    c.check ("PostMessageA succeeds", PostMessageA (window, kFirstTestMessage, 11, 22) != FALSE);
    c.check ("a posted message does not run the procedure by itself", takeDeliveries().empty());
    MSG message {};
    c.check ("PeekMessageA without PM_REMOVE sees it",
             PeekMessageA (&message, nullptr, kFirstTestMessage, kLastTestMessage, PM_NOREMOVE) != FALSE
                 && message.hwnd == window && message.message == kFirstTestMessage);
    MSG taken {};
    c.check ("PeekMessageA with PM_REMOVE takes the same message",
             nextTestMessage (taken) && taken.hwnd == window && taken.message == kFirstTestMessage
                 && taken.wParam == 11 && taken.lParam == 22);
    MSG left {};
    c.check ("after which the queue holds none", ! nextTestMessage (left));
    c.equal ("DispatchMessageA returns the procedure's result", DispatchMessageA (&taken), kProcedureAnswer);
    auto got = takeDeliveries();
    c.check ("the procedure ran once, on this thread, with the posted parameters",
             got.size() == 1 && got[0].thread == GetCurrentThreadId() && got[0].window == window
                 && got[0].wParam == 11 && got[0].lParam == 22);

    for (WPARAM i = 1; i <= 3; ++i)
        PostMessageA (window, kFirstTestMessage + 1, i, 0);
    std::vector<WPARAM> order;
    while (nextTestMessage (message))
        order.push_back (message.wParam);
    c.check ("posted messages come out in the order they were posted", order == std::vector<WPARAM> { 1, 2, 3 });

    PostMessageA (window, kFirstTestMessage + 5, 5, 0);
    PostMessageA (window, kFirstTestMessage + 6, 6, 0);
    c.check ("a message filter takes a later message first",
             nextTestMessage (message, nullptr, kFirstTestMessage + 6, kFirstTestMessage + 6) && message.wParam == 6);
    c.check ("and leaves the earlier one", nextTestMessage (message) && message.wParam == 5);

    HWND other = createHiddenWindow ("Conformance 2");
    PostMessageA (window, kFirstTestMessage + 2, 1, 0);
    PostMessageA (other, kFirstTestMessage + 2, 2, 0);
    c.check ("a window filter takes only that window's messages",
             nextTestMessage (message, other) && message.hwnd == other && message.wParam == 2);
    c.check ("and leaves the others", nextTestMessage (message) && message.hwnd == window);

    // A message posted from another thread goes to the window's thread.
    const DWORD seenThere = onThread ([window] () -> DWORD
    {
        PostMessageA (window, kFirstTestMessage + 7, 7, 0);
        MSG there {};
        return PeekMessageA (&there, nullptr, kFirstTestMessage, kLastTestMessage, PM_REMOVE) ? 1 : 0;
    });
    c.equal ("a message posted by another thread is not in the poster's queue", seenThere, DWORD { 0 });
    c.check ("but in the window thread's", nextTestMessage (message) && message.wParam == 7);
    DispatchMessageA (&message);
    got = takeDeliveries();
    c.check ("and is dispatched on the window's thread", got.size() == 1 && got[0].thread == GetCurrentThreadId());

    // Messages still queued for a window die with it.
    PostMessageA (other, kFirstTestMessage + 9, 9, 0);
    takeDestroyMessages();
    c.check ("DestroyWindow destroys the window", DestroyWindow (other) != FALSE && ! IsWindow (other));
    const std::vector<std::pair<HWND, UINT>> destroyedInOrder { { other, WM_DESTROY }, { other, WM_NCDESTROY } };
    c.check ("its procedure heard WM_DESTROY, then WM_NCDESTROY", takeDestroyMessages() == destroyedInOrder);
    c.check ("messages posted to it before are gone from the queue", ! nextTestMessage (message));
    SetLastError (0);
    c.check ("PostMessageA to a destroyed window fails", PostMessageA (other, kFirstTestMessage, 0, 0) == FALSE);
    c.equal ("with ERROR_INVALID_WINDOW_HANDLE", GetLastError(), DWORD { ERROR_INVALID_WINDOW_HANDLE });

    c.equal ("DefWindowProcA answers an application message with 0",
             DefWindowProcA (window, WM_USER + 0x50, 1, 2), LRESULT { 0 });
    DefWindowProcA (window, WM_CLOSE, 0, 0);
    c.check ("DefWindowProcA destroys the window on WM_CLOSE", ! IsWindow (window));
    UnregisterClassA (kTestClass, programInstance());
}

// A window made by a second thread: its messages queue to that thread, only
// that thread can dispatch or destroy it, and it ends with the thread.
void checkWindowsOfAnotherThread (Checks& c)
{
    c.group ("windows of another thread");
    registerTestClass (kTestClass);
    takeDeliveries();

    struct Owner
    {
        HANDLE created = CreateEventA (nullptr, FALSE, FALSE, nullptr);
        HANDLE posted = CreateEventA (nullptr, FALSE, FALSE, nullptr);
        HANDLE checked = CreateEventA (nullptr, FALSE, FALSE, nullptr);
        HWND window = nullptr;
        DWORD dispatched = 0;
        DWORD thread = 0;

        static DWORD WINAPI run (LPVOID raw)
        {
            auto* self = static_cast<Owner*> (raw);
            self->thread = GetCurrentThreadId();
            self->window = createHiddenWindow ("Conformance thread window");
            SetEvent (self->created);
            WaitForSingleObject (self->posted, INFINITE);
            MSG message {};
            while (PeekMessageA (&message, nullptr, kFirstTestMessage, kLastTestMessage, PM_REMOVE))
                if (DispatchMessageA (&message) == kProcedureAnswer + 3)
                    ++self->dispatched;
            SetEvent (self->checked);
            return 0; // ends without destroying its window
        }
    } owner;

    HANDLE thread = CreateThread (nullptr, 0, Owner::run, &owner, 0, nullptr);
    WaitForSingleObject (owner.created, INFINITE);
    c.check ("the thread made its window", owner.window != nullptr && IsWindow (owner.window));
    c.equal ("the window belongs to that thread", GetWindowThreadProcessId (owner.window, nullptr), owner.thread);

    c.check ("this thread posts to it", PostMessageA (owner.window, kFirstTestMessage + 3, 3, 0) != FALSE);
    MSG message {};
    c.check ("the message is not in this thread's queue", ! nextTestMessage (message));
    MSG foreign {};
    foreign.hwnd = owner.window;
    foreign.message = kFirstTestMessage + 3;
    foreign.wParam = 3;
    DispatchMessageA (&foreign);
    c.check ("DispatchMessageA here does not run the procedure for the other thread's window", takeDeliveries().empty());
    SetLastError (0);
    c.check ("DestroyWindow here fails", DestroyWindow (owner.window) == FALSE);
    c.equal ("with ERROR_ACCESS_DENIED", GetLastError(), DWORD { ERROR_ACCESS_DENIED });

    SetEvent (owner.posted);
    WaitForSingleObject (owner.checked, INFINITE);
    c.equal ("the owning thread takes and dispatches it", owner.dispatched, DWORD { 1 });
    auto got = takeDeliveries();
    c.check ("the procedure ran on the owning thread", got.size() == 1 && got[0].thread == owner.thread);

    WaitForSingleObject (thread, INFINITE);
    CloseHandle (thread);
    c.check ("the window ends with its thread", ! IsWindow (owner.window));
    SetLastError (0);
    c.check ("posting to it then fails", PostMessageA (owner.window, kFirstTestMessage, 0, 0) == FALSE
                                             && GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
    CloseHandle (owner.created);
    CloseHandle (owner.posted);
    CloseHandle (owner.checked);
    c.check ("its class can then be unregistered", UnregisterClassA (kTestClass, programInstance()) != FALSE);
}

void checkModules (Checks& c)
{
    c.group ("modules");
    HMODULE hid = LoadLibraryA ("HID.DLL");
    c.check ("LoadLibraryA loads HID.DLL", hid != nullptr);
    c.check ("GetModuleHandleA then knows it, in any case", GetModuleHandleA ("hid.dll") == hid);
    c.check ("FreeLibrary frees it", FreeLibrary (hid) != FALSE);
    c.check ("GetModuleHandleA (null) names the program", GetModuleHandleA (nullptr) != nullptr);
    SetLastError (0);
    c.check ("LoadLibraryA of a missing library fails", LoadLibraryA ("VXM-NO-SUCH.DLL") == nullptr);
    c.equal ("with ERROR_MOD_NOT_FOUND", GetLastError(), DWORD { ERROR_MOD_NOT_FOUND });

    // Searches restricted to given folders.
    HMODULE fromSystem = LoadLibraryExA ("HID.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    c.check ("LoadLibraryExA finds HID.DLL in the system folder", fromSystem != nullptr);
    c.check ("GetModuleHandleA then knows it", GetModuleHandleA ("hid.dll") == fromSystem);
    HMODULE bare = LoadLibraryExA ("hid", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    c.check ("a name without an extension is the DLL", bare == fromSystem);
    HMODULE byName = LoadLibraryExA ("HID.DLL", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    c.check ("a loaded module answers to its name whatever folders the search names", byName == fromSystem);
    HMODULE fromDefaults = LoadLibraryExA ("HID.DLL", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    c.check ("the default folders include the system folder", fromDefaults == fromSystem);
    c.check ("each load is freed once", FreeLibrary (fromDefaults) != FALSE && FreeLibrary (byName) != FALSE
                                            && FreeLibrary (bare) != FALSE && FreeLibrary (fromSystem) != FALSE);
    SetLastError (0);
    c.check ("a missing library is not in the system folder",
             LoadLibraryExA ("VXM-NO-SUCH.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) == nullptr);
    c.equal ("with ERROR_MOD_NOT_FOUND", GetLastError(), DWORD { ERROR_MOD_NOT_FOUND });
    SetLastError (0);
    c.check ("the search flags do not combine with the altered search path",
             LoadLibraryExA ("HID.DLL", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_SEARCH_SYSTEM32) == nullptr);
    c.equal ("with ERROR_INVALID_PARAMETER", GetLastError(), DWORD { ERROR_INVALID_PARAMETER });
    SetLastError (0);
    c.check ("the library's own folder needs a name with a folder",
             LoadLibraryExA ("HID.DLL", nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR) == nullptr);
    c.equal ("with ERROR_INVALID_PARAMETER", GetLastError(), DWORD { ERROR_INVALID_PARAMETER });
}

// ---------------------------------------------------------------------------
// hidbridge

bool libraryMutexExists()
{
    HANDLE mutex = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, kLibraryMutex);
    if (mutex == nullptr)
        return false;
    CloseHandle (mutex);
    return true;
}

// Whether the library's window class is registered under our instance: a
// registration of the same name fails then.
bool libraryClassRegistered()
{
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = programInstance();
    windowClass.lpszClassName = kLibraryClass;
    if (RegisterClassA (&windowClass) == 0)
        return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    UnregisterClassA (kLibraryClass, programInstance());
    return false;
}

void checkLibraryLifecycle (Checks& c)
{
    c.group ("hidbridge lifecycle");
    HID_Finalize();
    c.equal ("HID_Initialize succeeds, also after a HID_Finalize without one", HID_Initialize (programInstance()), 1);
    c.check ("the library's mutex exists", libraryMutexExists());
    c.check ("its window class is registered", libraryClassRegistered());
    SetLastError (0);
    c.check ("and has its window", UnregisterClassA (kLibraryClass, programInstance()) == FALSE
                                       && GetLastError() == ERROR_CLASS_HAS_WINDOWS);

    c.equal ("a second HID_Initialize is refused", HID_Initialize (programInstance()), 0);
    c.check ("and leaves the mutex", libraryMutexExists());
    SetLastError (0);
    c.check ("and the window", UnregisterClassA (kLibraryClass, programInstance()) == FALSE
                                   && GetLastError() == ERROR_CLASS_HAS_WINDOWS);

    c.equal ("a second process is refused", conformance::runSelf ({ "child", "initialize", "-" }), kChildNo);
    c.equal ("it finds the mutex", conformance::runSelf ({ "child", "exists", kLibraryMutex }), kChildYes);
    c.equal ("it cannot acquire it", conformance::runSelf ({ "child", "take", kLibraryMutex }), kChildNo);

    HID_Finalize();
    c.check ("HID_Finalize ends the mutex", ! libraryMutexExists());
    c.check ("and unregisters the window class", ! libraryClassRegistered());
    c.equal ("a second process no longer finds the mutex",
             conformance::runSelf ({ "child", "exists", kLibraryMutex }), kChildNo);

    c.equal ("HID_Initialize after HID_Finalize succeeds again", HID_Initialize (programInstance()), 1);
    c.check ("with its window class again", libraryClassRegistered());
    HID_Finalize();

    // A process that ends without HID_Finalize leaves nothing behind.
    c.equal ("a second process initialises the library and ends without finalising it",
             conformance::runSelf ({ "child", "initialize", "-" }), kChildYes);
    c.check ("after it the mutex is gone", ! libraryMutexExists());
    c.equal ("and this process initialises the library", HID_Initialize (programInstance()), 1);
    HID_Finalize();
}

void checkEmptyEnumerations (Checks& c, const char* when)
{
    c.group (std::string ("hidbridge without a controller, ") + when);
    c.equal ("HID_GetDeviceCount is 0", HID_GetDeviceCount(), 0);

    std::vector<int> numbers (128, 0x5A5A);
    c.equal ("HID_EnumHIDno writes none", HID_EnumHIDno (numbers.data()), 0);
    c.check ("and leaves the array as it was", numbers == std::vector<int> (128, 0x5A5A));

    for (unsigned hidNo : { 0u, 1u, 64u, 127u, 128u, 1000u, 0xFFFFFFFFu })
        c.equal ("HID_GetDeviceType (" + std::to_string (hidNo) + ") is -1", HID_GetDeviceType (hidNo), -1);

    for (int hidNo : { 0, 127 })
    {
        unsigned char buffer[256];
        std::memset (buffer, 0xA5, sizeof buffer);
        int length = 99;
        HID_Input (hidNo, buffer, &length);
        bool untouched = true;
        for (unsigned char b : buffer)
            untouched = untouched && b == 0xA5;
        c.check ("HID_Input (" + std::to_string (hidNo) + ") gives length 0 and leaves the buffer",
                 length == 0 && untouched, "length " + std::to_string (length));
    }

    const std::vector<unsigned char> report (64, 0xF2);
    for (int hidNo : { 0, 127 })
        c.equal ("HID_Write (" + std::to_string (hidNo) + ", 64 bytes) is 0", HID_Write (hidNo, report.data(), 64), 0);

    GUID first, second;
    std::memset (&first, 0x77, sizeof first);
    std::memset (&second, 0x77, sizeof second);
    for (unsigned hidNo : { 0u, 128u })
    {
        std::memset (&first, 0x77, sizeof first);
        std::memset (&second, 0x77, sizeof second);
        const int repeat = HID_GetDirectSoundGUID (hidNo, &first, &second);
        c.check ("HID_GetDirectSoundGUID (" + std::to_string (hidNo) + ") is 0 with both GUIDs zeroed",
                 repeat == 0 && first == GUID {} && second == GUID {});
    }
}

void checkFirmwareVersion (Checks& c)
{
    c.group ("hidbridge firmware revisions");
    std::vector<int> values (4, 7);
    c.equal ("HID_GetFirmwareVersion (16) without a controller completes its search",
             HID_GetFirmwareVersion (16, values.data(), 4), 1);
    c.check ("and zeroes the values", values == std::vector<int> (4, 0));

    for (int type : { 0, 5, 6, 7, 8, 17, 255, -1 })
    {
        std::vector<int> some (3, 7);
        c.equal ("an unknown type " + std::to_string (type) + " is returned unchanged",
                 HID_GetFirmwareVersion (type, some.data(), 3), type);
        c.check ("and the values of type " + std::to_string (type) + " are zeroed", some == std::vector<int> (3, 0));
    }
    std::vector<int> one { 7, 7 };
    HID_GetFirmwareVersion (16, one.data(), 1);
    c.check ("only `count` values are written", one == std::vector<int> { 0, 7 });
}

// ---------------------------------------------------------------------------
// Driver versions and the ASIO registry values

const char* const kCdc = "System32\\Drivers\\WLXCdc.sys";
const char* const kAudio = "System32\\Drivers\\WLXAudio.sys";
const char* const kMidi = "System32\\Drivers\\ZNRVMidi.sys";
const char* const kAsio1 = "System32\\WLX-5151_Asio.dll";
const char* const kAsio3 = "System32\\ZQT-818_Asio.dll";

std::string windowsFolder()
{
    char folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA (folder, sizeof folder);
    return length < sizeof folder ? std::string (folder, length) : std::string();
}

const conformance::VersionFixture& fixtureNamed (const char* name)
{
    for (const auto& fixture : conformance::versionFixtures())
        if (std::strcmp (fixture.name, name) == 0)
            return fixture;
    std::printf ("no fixture named %s\n", name);
    std::abort();
}

// The ProductVersion of a fixture as the library looks it up.
std::string expectedVersion (const conformance::VersionFixture& fixture)
{
    for (const char* table : { "040904B0", "04090000" })
        for (const auto& block : fixture.blocks)
            if (std::strcmp (block.table, table) == 0)
                return block.productVersion;
    return {};
}

void checkWindowsFolder (Checks& c)
{
    c.group ("Windows folder and version");
    char folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA (folder, sizeof folder);
    c.check ("GetWindowsDirectoryA gives the folder's length", length > 0 && length == std::strlen (folder),
             "got " + std::to_string (length) + " for \"" + folder + "\"");
    c.check ("without a trailing backslash", length > 0 && folder[length - 1] != '\\');
    char tiny[2] = { 'x', 'x' };
    c.equal ("a buffer too small gives the size needed with the terminator",
             GetWindowsDirectoryA (tiny, sizeof tiny), length + 1);

    OSVERSIONINFOA version {};
    version.dwOSVersionInfoSize = sizeof version;
    c.check ("GetVersionExA succeeds", GetVersionExA (&version) != FALSE);
    c.check ("on the NT family, version 5 or later",
             version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5,
             "platform " + std::to_string (version.dwPlatformId) + ", version " + std::to_string (version.dwMajorVersion));
    c.check ("and not Windows 2000, which would need the MIDI driver",
             ! (version.dwMajorVersion == 5 && version.dwMinorVersion == 0));
}

void checkVersionResources (Checks& c)
{
    c.group ("file version resources");
    std::string why;
    if (! conformance::fixturesAvailable (why))
    {
        c.skip ("version resources of fixture files", why);
        return;
    }
    const auto& fixtures = conformance::versionFixtures();
    const std::string path = std::string ("System32\\Drivers\\VXM-conformance.sys");
    const std::string full = windowsFolder() + "\\" + path;

    SetLastError (0);
    DWORD handle = 5;
    c.equal ("a missing file has no version information", GetFileVersionInfoSizeA (full.c_str(), &handle), DWORD { 0 });

    for (const auto& fixture : fixtures)
    {
        const std::string name = fixture.name;
        if (! c.check (name + ": the file is placed", conformance::placeVersionedFile (path, fixture)))
            continue;
        const DWORD size = GetFileVersionInfoSizeA (full.c_str(), &handle);
        c.check (name + ": it has version information", size > 0);
        std::vector<unsigned char> block (size + 1);
        c.check (name + ": GetFileVersionInfoA reads it", GetFileVersionInfoA (full.c_str(), 0, size, block.data()) != FALSE);
        for (const auto& expected : fixture.blocks)
        {
            for (bool lower : { false, true })
            {
                std::string query = std::string ("\\StringFileInfo\\") + expected.table + "\\ProductVersion";
                if (lower)
                    for (auto& ch : query)
                        ch = static_cast<char> (std::tolower (static_cast<unsigned char> (ch)));
                void* text = nullptr;
                UINT length = 0;
                const BOOL found = VerQueryValueA (block.data(), query.c_str(), &text, &length);
                const std::string got = found && text != nullptr ? std::string (static_cast<const char*> (text)) : std::string();
                c.check (name + ": " + query + " is " + expected.productVersion,
                         found && got == expected.productVersion && length == got.size() + 1,
                         "found " + std::to_string (found) + ", \"" + got + "\", length " + std::to_string (length));
            }
        }
        void* text = nullptr;
        UINT length = 0;
        c.check (name + ": a table it does not carry is not found",
                 VerQueryValueA (block.data(), "\\StringFileInfo\\041104B0\\ProductVersion", &text, &length) == FALSE);
    }
    conformance::clearFixtures();
}

void checkDriverVersions (Checks& c)
{
    c.group ("hidbridge driver versions");
    std::string why;
    if (! conformance::fixturesAvailable (why))
    {
        c.skip ("HID_GetDriverVersion with driver files", why);
        return;
    }
    const auto& english = fixtureNamed ("english"); // 040904B0
    const auto& other = fixtureNamed ("other");     // 040904B0, another version
    const auto& neutral = fixtureNamed ("neutral"); // 04090000 only
    const auto& foreign = fixtureNamed ("foreign"); // no English table
    const auto& both = fixtureNamed ("both");       // both, in this order

    // A file without a version resource.
    const conformance::VersionFixture plain { "plain", {} };

    struct Case
    {
        const char* what;
        int type;
        std::vector<std::pair<const char*, const conformance::VersionFixture*>> files;
        std::string text;
        int result;
        const char* locked = nullptr; // a file that another handle keeps open without sharing
    };
    const std::vector<Case> cases {
        { "type 1, all three files at one version", 1, { { kCdc, &english }, { kAudio, &english }, { kAsio1, &english } },
          expectedVersion (english), 1 },
        { "type 2, all three files at one version", 2, { { kCdc, &english }, { kAudio, &english }, { kAsio1, &english } },
          expectedVersion (english), 1 },
        { "type 1, the MIDI driver too", 1,
          { { kCdc, &english }, { kAudio, &english }, { kAsio1, &english }, { kMidi, &other } }, expectedVersion (english), 1 },
        { "type 1, two versions", 1, { { kCdc, &english }, { kAudio, &other }, { kAsio1, &english } }, "", 1 },
        { "type 1, the ASIO file missing", 1, { { kCdc, &english }, { kAudio, &english } }, "", 0 },
        { "type 1, no files", 1, {}, "", 0 },
        { "type 1, versions in the neutral table", 1, { { kCdc, &neutral }, { kAudio, &neutral }, { kAsio1, &neutral } },
          expectedVersion (neutral), 1 },
        { "type 1, the English table before the neutral one", 1, { { kCdc, &both }, { kAudio, &both }, { kAsio1, &both } },
          expectedVersion (both), 1 },
        { "type 1, files without an English table", 1, { { kCdc, &foreign }, { kAudio, &foreign }, { kAsio1, &foreign } },
          "", 0 },
        { "type 1, one file without a version resource", 1,
          { { kCdc, &plain }, { kAudio, &english }, { kAsio1, &english } }, "", 0 },
        { "type 1, one file held open without sharing", 1,
          { { kCdc, &english }, { kAudio, &english }, { kAsio1, &english } }, "", 0, kAsio1 },
        { "type 3, the ASIO file", 3, { { kAsio3, &english } }, expectedVersion (english), 1 },
        { "type 3, no ASIO file", 3, { { kMidi, &english } }, "", 0 },
        { "type 3, an ASIO file without a version resource", 3, { { kAsio3, &plain } }, "", 0 },
        { "type 3, the ASIO file held open without sharing", 3, { { kAsio3, &english } }, "", 0, kAsio3 },
        { "type 4, with every file", 4,
          { { kCdc, &english }, { kAudio, &english }, { kAsio1, &english }, { kAsio3, &english } }, "", 0 },
    };
    for (const auto& test : cases)
    {
        bool placed = true;
        conformance::clearFixtures();
        for (const auto& [file, fixture] : test.files)
        {
            if (fixture == &plain)
                placed = conformance::placePlainFile (file) && placed;
            else
                placed = conformance::placeVersionedFile (file, *fixture) && placed;
        }
        if (test.locked != nullptr)
            placed = conformance::lockWindowsFile (test.locked) && placed;
        if (! c.check (std::string (test.what) + ": files placed", placed))
            continue;
        char text[256];
        std::memset (text, 'x', sizeof text);
        text[255] = 0;
        const int result = HID_GetDriverVersion (test.type, text);
        c.check (std::string (test.what) + ": \"" + test.text + "\" and " + std::to_string (test.result),
                 result == test.result && text == test.text,
                 "got \"" + std::string (text) + "\" and " + std::to_string (result));
    }
    conformance::clearFixtures();
}

// The values an ASIO driver's settings and the device registry hold for one
// WLX-5151 and one ZQT-818; none of them belongs to a controller.
const char* const kAsioKey1 = "SOFTWARE\\WLX-5151 ASIO";
const char* const kAsioKey3 = "SOFTWARE\\ZQT-818 ASIO";
const char* const kAsioPath1 = "\\\\?\\usb#vid_1ce8&pid_0140&mi_00#7&1a2b3c4d&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\wave";
const char* const kAsioPath3 = "\\\\?\\usb#vid_1ce8&pid_0143&mi_00#7&5e6f7a8b&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\wave";
const char* const kEnumKey1 = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1CE8&PID_0140&MI_08\\7&1A2B3C4D&0&0008";
const char* const kEnumKey3 = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1CE8&PID_0143&MI_08\\7&5E6F7A8B&0&0008";
const char* const kPrefix1 = "8&2f3e4d5c&0";
const char* const kPrefix3 = "8&9a8b7c6d&0";

void checkRegistry (Checks& c)
{
    c.group ("registry");
    std::string why;
    if (! conformance::fixturesAvailable (why))
    {
        c.skip ("registry values", why);
        return;
    }
    const bool written = conformance::writeRegistryText (HKEY_CURRENT_USER, kAsioKey1, "0", kAsioPath1)
                         && conformance::writeRegistryText (HKEY_CURRENT_USER, kAsioKey3, "0", kAsioPath3)
                         && conformance::writeRegistryText (HKEY_LOCAL_MACHINE, kEnumKey1, "ParentIdPrefix", kPrefix1)
                         && conformance::writeRegistryText (HKEY_LOCAL_MACHINE, kEnumKey3, "ParentIdPrefix", kPrefix3);
    if (! c.check ("the values are written", written))
        return;

    HKEY software = nullptr;
    c.equal ("RegOpenKeyExA opens SOFTWARE for reading",
             RegOpenKeyExA (HKEY_CURRENT_USER, "SOFTWARE", 0, KEY_READ, &software), LSTATUS { ERROR_SUCCESS });
    HKEY asio = nullptr;
    c.equal ("and below it the driver's key",
             RegOpenKeyExA (software, "WLX-5151 ASIO", 0, KEY_READ, &asio), LSTATUS { ERROR_SUCCESS });
    HKEY again = nullptr;
    c.equal ("a path of two keys in another case opens the same key",
             RegOpenKeyExA (HKEY_CURRENT_USER, "software\\wlx-5151 asio", 0, KEY_READ, &again), LSTATUS { ERROR_SUCCESS });
    HKEY missing = nullptr;
    c.equal ("a missing key is ERROR_FILE_NOT_FOUND",
             RegOpenKeyExA (software, "VXM-No-Such-Key", 0, KEY_READ, &missing), LSTATUS { ERROR_FILE_NOT_FOUND });

    const DWORD textSize = static_cast<DWORD> (std::strlen (kAsioPath1) + 1);
    DWORD type = 0;
    DWORD size = 0;
    c.equal ("RegQueryValueExA without a buffer gives the size",
             RegQueryValueExA (asio, "0", nullptr, &type, nullptr, &size), LSTATUS { ERROR_SUCCESS });
    c.check ("of a REG_SZ value, terminator included", type == REG_SZ && size == textSize,
             "type " + std::to_string (type) + ", size " + std::to_string (size));
    char small[8];
    size = sizeof small;
    c.equal ("a buffer too small is ERROR_MORE_DATA",
             RegQueryValueExA (asio, "0", nullptr, nullptr, reinterpret_cast<BYTE*> (small), &size), LSTATUS { ERROR_MORE_DATA });
    c.equal ("with the size needed", size, textSize);
    char text[260] = {};
    size = sizeof text;
    c.equal ("a buffer of 260 bytes reads the value",
             RegQueryValueExA (again, "0", nullptr, &type, reinterpret_cast<BYTE*> (text), &size), LSTATUS { ERROR_SUCCESS });
    c.check ("the text and its size", std::string (text) == kAsioPath1 && size == textSize);
    size = sizeof text;
    c.equal ("a missing value is ERROR_FILE_NOT_FOUND",
             RegQueryValueExA (asio, "1", nullptr, nullptr, reinterpret_cast<BYTE*> (text), &size), LSTATUS { ERROR_FILE_NOT_FOUND });
    c.equal ("RegCloseKey closes a key", RegCloseKey (asio), LSTATUS { ERROR_SUCCESS });
    RegCloseKey (again);
    RegCloseKey (software);

    HKEY node = nullptr;
    std::memset (text, 0, sizeof text);
    size = sizeof text;
    const bool readPrefix = RegOpenKeyExA (HKEY_LOCAL_MACHINE, kEnumKey1, 0, KEY_READ, &node) == ERROR_SUCCESS
                            && RegQueryValueExA (node, "ParentIdPrefix", nullptr, nullptr,
                                                 reinterpret_cast<BYTE*> (text), &size) == ERROR_SUCCESS;
    c.check ("a device node's ParentIdPrefix reads under HKEY_LOCAL_MACHINE", readPrefix && std::string (text) == kPrefix1,
             "got \"" + std::string (text) + "\"");
    if (node != nullptr)
        RegCloseKey (node);

    // The device table assigns no type 1 or 3, so the search ends without a
    // HID number after the registry steps.
    c.group ("hidbridge ASIO channels");
    for (auto [type, channel] : { std::pair<int, unsigned> { 1, 0 }, { 1, 1 }, { 1, 2 }, { 3, 0 }, { 3, 1 }, { 2, 0 }, { 4, 0 } })
        c.equal ("HID_GetHIDnoForASIO (" + std::to_string (type) + ", " + std::to_string (channel) + ") is -1",
                 HID_GetHIDnoForASIO (type, channel), -1);

    conformance::clearFixtures();
    HKEY gone = nullptr;
    c.equal ("a removed key is gone", RegOpenKeyExA (HKEY_CURRENT_USER, kAsioKey1, 0, KEY_READ, &gone),
             LSTATUS { ERROR_FILE_NOT_FOUND });
    c.equal ("HID_GetHIDnoForASIO without the values is -1", HID_GetHIDnoForASIO (1, 0), -1);
}

// ---------------------------------------------------------------------------
// The steps a second process runs.

int childStep (const std::string& verb, const char* name)
{
    if (verb == "initialize")
        return HID_Initialize (programInstance()) == 1 ? kChildYes : kChildNo; // no HID_Finalize: the process just ends
    if (verb == "exists")
    {
        HANDLE mutex = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, name);
        if (mutex == nullptr)
            return kChildNo;
        CloseHandle (mutex);
        return kChildYes;
    }
    if (verb == "own")
    {
        HANDLE mutex = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, name);
        return mutex != nullptr && WaitForSingleObject (mutex, 0) == WAIT_OBJECT_0 ? kChildYes : kChildNo;
    }
    if (verb == "take")
    {
        HANDLE mutex = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, name);
        if (mutex == nullptr)
            return kChildBadVerb;
        const DWORD result = WaitForSingleObject (mutex, 0);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
            ReleaseMutex (mutex);
        CloseHandle (mutex);
        return result == WAIT_OBJECT_0 ? kChildYes : kChildNo;
    }
    return kChildBadVerb;
}

const char* targetName()
{
#ifdef _WIN32
    return "Win32";
#else
    return "stand-in";
#endif
}
} // namespace

const std::vector<conformance::VersionFixture>& conformance::versionFixtures()
{
    static const std::vector<VersionFixture> fixtures = []
    {
        std::vector<VersionFixture> list;
        auto add = [&list] (const char* name, const char* table, const char* productVersion)
        {
            for (auto& fixture : list)
                if (std::strcmp (fixture.name, name) == 0)
                {
                    fixture.blocks.push_back ({ table, productVersion });
                    return;
                }
            list.push_back ({ name, { { table, productVersion } } });
        };
#define FIXTURE_BLOCK(name, table, productVersion) add (name, table, productVersion);
#include "VersionFixtures.inc"
#undef FIXTURE_BLOCK
        return list;
    }();
    return fixtures;
}

int main (int argc, char** argv)
{
    if (argc == 4 && std::string (argv[1]) == "child")
        return childStep (argv[2], argv[3]);

    if (argc == 4 && std::string (argv[1]) == "with-controller")
    {
        char* end = nullptr;
        const long revision = std::strtol (argv[3], &end, 10);
        if (end == argv[3] || *end != 0 || revision < 0 || revision > kLargestRevision)
        {
            std::printf ("conformance: not a revision: %s\n", argv[3]);
            return 2;
        }
        Checks c;
        const auto controller = conformance::testBedController (argv[2]);
        conformance::checkWithController (c, *controller, int (revision));
        return c.finish (targetName());
    }

    Checks c;
    checkEventsAndThreads (c);
    checkNamedMutexes (c);
    checkWindowClasses (c);
    checkHiddenWindowsAndMessages (c);
    checkWindowsOfAnotherThread (c);
    checkModules (c);
    checkLibraryLifecycle (c);
    checkEmptyEnumerations (c, "idle");
    HID_Start();
    checkEmptyEnumerations (c, "started");
    HID_Stop();
    checkFirmwareVersion (c);
    checkWindowsFolder (c);
    checkVersionResources (c);
    checkDriverVersions (c);
    checkRegistry (c);
    if (const auto controller = conformance::benchController())
        conformance::checkWithController (c, *controller, conformance::kControllerRevision);
    return c.finish (targetName());
}
