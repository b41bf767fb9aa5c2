#include "WindowSystem.h"

#include "Waitable.h"
#include "standin/kernel.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace standin
{
namespace
{
struct QueuedMessage
{
    MSG message {};
    std::shared_ptr<std::vector<unsigned char>> payload;
};

struct ThreadQueue
{
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<QueuedMessage> messages;

    // Held while the hook runs, so that removing the hook waits for a call
    // in progress and no call starts after the removal returned.
    std::mutex hookLock;
    void (*hook) (void*) = nullptr;
    void* hookContext = nullptr;
};

struct WindowClass
{
    std::string name;
    HINSTANCE instance;
    WNDPROC procedure;
    ATOM atom;
    bool global; // CS_GLOBALCLASS: found from any instance
};

struct Window
{
    std::shared_ptr<WindowClass> windowClass;
    DWORD ownerThread;
    bool visible;
    std::string title;
};

struct Registry
{
    std::mutex lock;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<uintptr_t, Window> windows;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    uintptr_t nextWindow = 0x10000;
    ATOM nextAtom = 0xC000;
};

Registry& registry()
{
    // Never destroyed, like the handle table: libraries unregister their
    // window classes as they unload.
    static auto* instance = new Registry();
    return *instance;
}

std::string lower (const char* text)
{
    std::string result (text != nullptr ? text : "");
    std::transform (result.begin(), result.end(), result.begin(), [] (unsigned char c) { return std::tolower (c); });
    return result;
}

// Called with the registry lock held.
std::shared_ptr<ThreadQueue> queueOf (DWORD thread)
{
    auto& slot = registry().queues[thread];
    if (! slot)
        slot = std::make_shared<ThreadQueue>();
    return slot;
}

// A class is registered under an instance; no instance stands for the program's.
HINSTANCE instanceOrProgram (HINSTANCE instance)
{
    return instance != nullptr ? instance : GetModuleHandleA (nullptr);
}

// The class registered under exactly this name and instance.
std::shared_ptr<WindowClass> registeredClass (const std::string& name, HINSTANCE instance)
{
    for (auto& c : registry().classes)
        if (c->name == name && c->instance == instance)
            return c;
    return nullptr;
}

// The class a window of `instance` is made from: the instance's own class,
// else a global class of that name from any instance.
std::shared_ptr<WindowClass> classForWindow (const std::string& name, HINSTANCE instance)
{
    if (auto own = registeredClass (name, instance))
        return own;
    for (auto& c : registry().classes)
        if (c->name == name && c->global)
            return c;
    return nullptr;
}

bool enqueue (HWND window, QueuedMessage item)
{
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        DWORD owner = GetCurrentThreadId();
        if (window != nullptr)
        {
            auto it = registry().windows.find (reinterpret_cast<uintptr_t> (window));
            if (it == registry().windows.end())
                return false;
            owner = it->second.ownerThread;
        }
        queue = queueOf (owner);
    }
    item.message.hwnd = window;
    item.message.time = GetTickCount();
    {
        std::lock_guard<std::mutex> guard (queue->lock);
        queue->messages.push_back (std::move (item));
    }
    queue->arrived.notify_all();
    std::lock_guard<std::mutex> hookGuard (queue->hookLock);
    if (queue->hook != nullptr)
        queue->hook (queue->hookContext);
    return true;
}

// A thread's windows end with it, and with them its queue.
void destroyWindowsOf (DWORD thread)
{
    std::lock_guard<std::mutex> guard (registry().lock);
    auto& windows = registry().windows;
    for (auto it = windows.begin(); it != windows.end();)
        it = it->second.ownerThread == thread ? windows.erase (it) : std::next (it);
    registry().queues.erase (thread);
}

void endWindowsWithThread()
{
    thread_local bool registered = false;
    if (registered)
        return;
    registered = true;
    const DWORD self = GetCurrentThreadId();
    atThreadExit ([self] { destroyWindowsOf (self); });
}

bool matches (const MSG& m, HWND window, UINT filterMin, UINT filterMax)
{
    if (window == reinterpret_cast<HWND> (LONG_PTR { -1 }))
    {
        if (m.hwnd != nullptr)
            return false;
    }
    else if (window != nullptr && m.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

// Keeps the payload of the message last taken by this thread alive until the
// thread takes the next one, as the message's lParam points into it.
thread_local std::shared_ptr<std::vector<unsigned char>> currentPayload;

bool take (LPMSG out, HWND window, UINT filterMin, UINT filterMax, bool remove, bool block)
{
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        queue = queueOf (GetCurrentThreadId());
    }
    std::unique_lock<std::mutex> guard (queue->lock);
    for (;;)
    {
        auto it = std::find_if (queue->messages.begin(), queue->messages.end(),
                                [&] (const QueuedMessage& q) { return matches (q.message, window, filterMin, filterMax); });
        if (it != queue->messages.end())
        {
            if (out != nullptr)
            {
                *out = it->message;
                if (it->payload)
                    out->lParam = reinterpret_cast<LPARAM> (it->payload->data());
            }
            if (remove)
            {
                currentPayload = std::move (it->payload);
                queue->messages.erase (it);
            }
            return true;
        }
        if (! block)
            return false;
        queue->arrived.wait (guard);
    }
}
} // namespace

bool postWithPayload (HWND window, UINT message, WPARAM wParam, std::vector<unsigned char> payload)
{
    QueuedMessage item;
    item.message.message = message;
    item.message.wParam = wParam;
    item.payload = std::make_shared<std::vector<unsigned char>> (std::move (payload));
    return window != nullptr && enqueue (window, std::move (item));
}

std::vector<HWND> allWindows()
{
    std::lock_guard<std::mutex> guard (registry().lock);
    std::vector<HWND> result;
    for (auto& [value, window] : registry().windows)
        result.push_back (reinterpret_cast<HWND> (value));
    std::sort (result.begin(), result.end());
    return result;
}
} // namespace standin

using namespace standin;

STANDIN_API ATOM WINAPI RegisterClassA (const WNDCLASSA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return 0;
    }
    const HINSTANCE instance = instanceOrProgram (windowClass->hInstance);
    std::lock_guard<std::mutex> guard (registry().lock);
    const auto name = lower (windowClass->lpszClassName);
    if (registeredClass (name, instance))
    {
        SetLastError (ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    const ATOM atom = registry().nextAtom++;
    const bool global = (windowClass->style & CS_GLOBALCLASS) != 0;
    registry().classes.push_back (std::make_shared<WindowClass> (
        WindowClass { name, instance, windowClass->lpfnWndProc, atom, global }));
    return atom;
}

STANDIN_API BOOL WINAPI UnregisterClassA (LPCSTR className, HINSTANCE instance)
{
    instance = instanceOrProgram (instance);
    std::lock_guard<std::mutex> guard (registry().lock);
    const auto name = lower (className);
    auto& classes = registry().classes;
    auto it = std::find_if (classes.begin(), classes.end(),
                            [&] (auto& c) { return c->name == name && c->instance == instance; });
    if (it == classes.end())
    {
        SetLastError (ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& [value, window] : registry().windows)
        if (window.windowClass == *it)
        {
            SetLastError (ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    classes.erase (it);
    return TRUE;
}

STANDIN_API HWND WINAPI CreateWindowExA (DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int, int, int, int,
                                         HWND, HMENU, HINSTANCE instance, LPVOID)
{
    endWindowsWithThread();
    instance = instanceOrProgram (instance);
    std::lock_guard<std::mutex> guard (registry().lock);
    const auto windowClass = classForWindow (lower (className), instance);
    if (! windowClass)
    {
        SetLastError (ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const uintptr_t value = (registry().nextWindow += 2);
    registry().windows.emplace (value, Window { windowClass, GetCurrentThreadId(), (style & WS_VISIBLE) != 0,
                                                windowName != nullptr ? windowName : "" });
    return reinterpret_cast<HWND> (value);
}

STANDIN_API BOOL WINAPI DestroyWindow (HWND window)
{
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        auto it = registry().windows.find (reinterpret_cast<uintptr_t> (window));
        if (it == registry().windows.end())
        {
            SetLastError (ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (it->second.ownerThread != GetCurrentThreadId())
        {
            SetLastError (ERROR_ACCESS_DENIED);
            return FALSE;
        }
        registry().windows.erase (it);
        queue = queueOf (GetCurrentThreadId());
    }
    // Messages still queued for the window die with it.
    std::lock_guard<std::mutex> guard (queue->lock);
    auto& messages = queue->messages;
    messages.erase (std::remove_if (messages.begin(), messages.end(),
                                    [&] (const QueuedMessage& q) { return q.message.hwnd == window; }),
                    messages.end());
    return TRUE;
}

STANDIN_API BOOL WINAPI ShowWindow (HWND window, int command)
{
    std::lock_guard<std::mutex> guard (registry().lock);
    auto it = registry().windows.find (reinterpret_cast<uintptr_t> (window));
    if (it == registry().windows.end())
        return FALSE;
    const bool wasVisible = it->second.visible;
    it->second.visible = command != SW_HIDE;
    return wasVisible ? TRUE : FALSE;
}

STANDIN_API BOOL WINAPI IsWindow (HWND window)
{
    std::lock_guard<std::mutex> guard (registry().lock);
    return registry().windows.count (reinterpret_cast<uintptr_t> (window)) != 0 ? TRUE : FALSE;
}

STANDIN_API DWORD WINAPI GetWindowThreadProcessId (HWND window, LPDWORD processId)
{
    std::lock_guard<std::mutex> guard (registry().lock);
    auto it = registry().windows.find (reinterpret_cast<uintptr_t> (window));
    if (it == registry().windows.end())
        return 0;
    if (processId != nullptr)
        *processId = GetCurrentProcessId();
    return it->second.ownerThread;
}

STANDIN_API LRESULT WINAPI DefWindowProcA (HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow (window);
    return 0;
}

STANDIN_API BOOL WINAPI PostMessageA (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    QueuedMessage item;
    item.message.message = message;
    item.message.wParam = wParam;
    item.message.lParam = lParam;
    if (enqueue (window, std::move (item)))
        return TRUE;
    SetLastError (ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

STANDIN_API void WINAPI PostQuitMessage (int exitCode)
{
    PostMessageA (nullptr, WM_QUIT, static_cast<WPARAM> (exitCode), 0);
}

STANDIN_API BOOL WINAPI PeekMessageA (LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    return take (message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

STANDIN_API BOOL WINAPI GetMessageA (LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    MSG taken {};
    take (&taken, window, filterMin, filterMax, true, true);
    if (message != nullptr)
        *message = taken;
    return taken.message == WM_QUIT ? FALSE : TRUE;
}

STANDIN_API LRESULT WINAPI DispatchMessageA (const MSG* message)
{
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        auto it = registry().windows.find (reinterpret_cast<uintptr_t> (message->hwnd));
        if (it == registry().windows.end() || it->second.ownerThread != GetCurrentThreadId())
            return 0;
        procedure = it->second.windowClass->procedure;
    }
    return procedure (message->hwnd, message->message, message->wParam, message->lParam);
}

STANDIN_API BOOL WINAPI TranslateMessage (const MSG*) { return FALSE; }

STANDIN_API HCURSOR WINAPI LoadCursorA (HINSTANCE, LPCSTR cursorName)
{
    return cursorName == IDC_ARROW ? reinterpret_cast<HCURSOR> (uintptr_t { 0x10003 }) : nullptr;
}

STANDIN_API HGDIOBJ WINAPI GetStockObject (int object)
{
    return object >= 0 && object <= 19 ? reinterpret_cast<HGDIOBJ> (uintptr_t { 0x1900010 } + unsigned (object)) : nullptr;
}

STANDIN_API BOOL WINAPI AllowSetForegroundWindow (DWORD) { return TRUE; }

STANDIN_API BOOL StandinSetWakeHook (void (*hook) (void*), void* context)
{
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        queue = queueOf (GetCurrentThreadId());
    }
    std::lock_guard<std::mutex> hookGuard (queue->hookLock);
    queue->hook = hook;
    queue->hookContext = context;
    return TRUE;
}
