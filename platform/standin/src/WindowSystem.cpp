#include "LoaderLock.h"
#include "WindowSystem.h"

#include "Waitable.h"
#include "standin/kernel.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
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
};

struct ThreadQueue;

// A message sent to a window of another thread: it waits in the receiver's
// queue until that thread retrieves messages, and its sender waits for the
// answer.
struct SentMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // What lParam points at during the call, and only then.
    std::unique_ptr<std::vector<unsigned char>> payload;
    std::shared_ptr<ThreadQueue> senderQueue; // none: nobody waits for the answer
    // Guarded by the receiver's queue lock.
    bool started = false;
    // Guarded by the sender's queue lock.
    bool done = false;
    LRESULT result = 0;
};

struct ThreadQueue
{
    std::mutex lock;
    std::condition_variable arrived; // posted or sent messages, or the answer to a message this thread sent
    std::deque<QueuedMessage> messages;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool ended = false;              // the thread is gone: nothing more is sent to it
    // When the thread last looked for messages, and whether it waits for one now.
    std::chrono::steady_clock::time_point lastRetrieval = std::chrono::steady_clock::now();
    bool waitingForMessages = false;

    // Held while the hook runs, so that removing the hook waits for a call
    // in progress and no call starts after the removal returned.
    std::mutex hookLock;
    void (*hook) (void*) = nullptr;
    void* hookContext = nullptr;
};

// A thread that has not looked for messages for this long is not responding.
constexpr auto kNotRespondingAfter = std::chrono::seconds (5);
// What a payload is overwritten with when its call returns.
constexpr unsigned char kSpentPayloadByte = 0xDD;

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
    bool beingDestroyed = false; // DestroyWindow is telling its procedure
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

void wake (ThreadQueue& queue)
{
    queue.arrived.notify_all();
    std::lock_guard<std::mutex> hookGuard (queue.hookLock);
    if (queue.hook != nullptr)
        queue.hook (queue.hookContext);
}

// The window's procedure on its own thread; 0 when the window is gone or
// belongs to another thread.
LRESULT callProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        auto it = registry().windows.find (reinterpret_cast<uintptr_t> (window));
        if (it == registry().windows.end() || it->second.ownerThread != GetCurrentThreadId())
            return 0;
        procedure = it->second.windowClass->procedure;
    }
    return procedure (window, message, wParam, lParam);
}

// Calls the procedure with lParam pointing at the payload, if any, which is
// spoilt and freed as soon as the call returns.
LRESULT callWithPayload (HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         std::unique_ptr<std::vector<unsigned char>> payload)
{
    if (payload)
        lParam = reinterpret_cast<LPARAM> (payload->data());
    const LRESULT result = callProcedure (window, message, wParam, lParam);
    if (payload)
        std::memset (payload->data(), kSpentPayloadByte, payload->size());
    return result;
}

void answer (SentMessage& sent, LRESULT result)
{
    if (! sent.senderQueue)
        return; // nobody waits for this one
    {
        std::lock_guard<std::mutex> guard (sent.senderQueue->lock);
        sent.done = true;
        sent.result = result;
    }
    sent.senderQueue->arrived.notify_all();
}

// Called with the queue's lock held by `guard`: runs the oldest message sent
// to this thread, if any, releasing the lock during the call.
bool runOneSent (ThreadQueue& queue, std::unique_lock<std::mutex>& guard)
{
    if (queue.sent.empty())
        return false;
    auto sent = queue.sent.front();
    queue.sent.pop_front();
    sent->started = true;
    guard.unlock();
    const LRESULT result = callWithPayload (sent->window, sent->message, sent->wParam, sent->lParam,
                                            std::move (sent->payload));
    answer (*sent, result);
    guard.lock();
    return true;
}

std::shared_ptr<ThreadQueue> ownQueue()
{
    std::lock_guard<std::mutex> guard (registry().lock);
    return queueOf (GetCurrentThreadId());
}

enum class SendOutcome
{
    answered,
    noWindow,
    timedOut
};

// Sends to `window` as SendMessageTimeout does: at once on the window's own
// thread, else through its thread's queue, waiting at most `timeoutMs`
// (INFINITE: for ever) and not at all for a thread that is not responding
// when `abortIfHung`. While waiting, messages sent to this thread run.
SendOutcome sendToWindow (HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          std::unique_ptr<std::vector<unsigned char>> payload, DWORD timeoutMs, bool abortIfHung,
                          LRESULT& result)
{
    const DWORD self = GetCurrentThreadId();
    std::shared_ptr<ThreadQueue> receiver;
    std::shared_ptr<ThreadQueue> sender;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        auto it = registry().windows.find (reinterpret_cast<uintptr_t> (window));
        if (window == nullptr || it == registry().windows.end())
            return SendOutcome::noWindow;
        if (it->second.ownerThread != self)
        {
            receiver = queueOf (it->second.ownerThread);
            sender = queueOf (self);
        }
    }
    if (! receiver)
    {
        result = callWithPayload (window, message, wParam, lParam, std::move (payload));
        return SendOutcome::answered;
    }

    auto sent = std::make_shared<SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->payload = std::move (payload);
    sent->senderQueue = sender;
    {
        std::lock_guard<std::mutex> guard (receiver->lock);
        const bool notResponding = ! receiver->waitingForMessages
                                   && std::chrono::steady_clock::now() - receiver->lastRetrieval > kNotRespondingAfter;
        if (receiver->ended)
            return SendOutcome::noWindow;
        if (abortIfHung && notResponding)
            return SendOutcome::timedOut;
        receiver->sent.push_back (sent);
    }
    wake (*receiver);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    {
        std::unique_lock<std::mutex> guard (sender->lock);
        for (;;)
        {
            if (sent->done)
            {
                result = sent->result;
                return SendOutcome::answered;
            }
            if (runOneSent (*sender, guard))
                continue;
            if (timeoutMs == INFINITE)
                sender->arrived.wait (guard);
            else if (sender->arrived.wait_until (guard, deadline) == std::cv_status::timeout && ! sent->done)
                break;
        }
    }
    // Not answered in time: a message not yet started is withdrawn; one in
    // progress finishes on its own, its payload alive until it returns.
    std::lock_guard<std::mutex> guard (receiver->lock);
    if (! sent->started)
        receiver->sent.erase (std::remove (receiver->sent.begin(), receiver->sent.end(), sent), receiver->sent.end());
    return SendOutcome::timedOut;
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
    wake (*queue);
    return true;
}

// A thread's windows end with it, and with them its queue.
void destroyWindowsOf (DWORD thread)
{
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        auto& windows = registry().windows;
        for (auto it = windows.begin(); it != windows.end();)
            it = it->second.ownerThread == thread ? windows.erase (it) : std::next (it);
        auto found = registry().queues.find (thread);
        if (found == registry().queues.end())
            return;
        queue = found->second;
        registry().queues.erase (found);
    }
    // Whoever still waits for this thread's answer gets none.
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard<std::mutex> guard (queue->lock);
        queue->ended = true;
        unanswered.swap (queue->sent);
    }
    for (auto& sent : unanswered)
        answer (*sent, 0);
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

// Messages sent to this thread run first, whatever the filter; then the
// first posted message that matches is taken.
bool take (LPMSG out, HWND window, UINT filterMin, UINT filterMax, bool remove, bool block)
{
    const auto queue = ownQueue();
    std::unique_lock<std::mutex> guard (queue->lock);
    for (;;)
    {
        queue->lastRetrieval = std::chrono::steady_clock::now();
        if (runOneSent (*queue, guard))
            continue;
        auto it = std::find_if (queue->messages.begin(), queue->messages.end(),
                                [&] (const QueuedMessage& q) { return matches (q.message, window, filterMin, filterMax); });
        if (it != queue->messages.end())
        {
            if (out != nullptr)
                *out = it->message;
            if (remove)
                queue->messages.erase (it);
            return true;
        }
        if (! block)
            return false;
        queue->waitingForMessages = true;
        queue->arrived.wait (guard);
        queue->waitingForMessages = false;
    }
}
} // namespace

bool notifyWithPayload (HWND window, UINT message, WPARAM wParam, std::vector<unsigned char> payload)
{
    std::shared_ptr<ThreadQueue> receiver;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        auto it = registry().windows.find (reinterpret_cast<uintptr_t> (window));
        if (window == nullptr || it == registry().windows.end())
            return false;
        receiver = queueOf (it->second.ownerThread);
    }
    auto sent = std::make_shared<SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = 0;
    if (! payload.empty())
        sent->payload = std::make_unique<std::vector<unsigned char>> (std::move (payload));
    {
        std::lock_guard<std::mutex> guard (receiver->lock);
        if (receiver->ended)
            return false;
        receiver->sent.push_back (std::move (sent));
    }
    wake (*receiver);
    return true;
}

bool sendWithPayload (HWND window, UINT message, WPARAM wParam, std::vector<unsigned char> payload, DWORD timeoutMs)
{
    std::unique_ptr<std::vector<unsigned char>> held;
    if (! payload.empty())
        held = std::make_unique<std::vector<unsigned char>> (std::move (payload));
    LRESULT result = 0;
    return sendToWindow (window, message, wParam, 0, std::move (held), timeoutMs, true, result) == SendOutcome::answered;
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
    forbiddenUnderLoaderLock (__func__);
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
    forbiddenUnderLoaderLock (__func__);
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
    forbiddenUnderLoaderLock (__func__);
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
    forbiddenUnderLoaderLock (__func__);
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
        // Called again from its own WM_DESTROY: the first call finishes the work.
        if (it->second.beingDestroyed)
            return TRUE;
        it->second.beingDestroyed = true;
    }
    // As Windows does, the window hears that it goes while it still exists:
    // WM_DESTROY, then WM_NCDESTROY as the last message it ever gets.
    callProcedure (window, WM_DESTROY, 0, 0);
    callProcedure (window, WM_NCDESTROY, 0, 0);

    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard<std::mutex> guard (registry().lock);
        registry().windows.erase (reinterpret_cast<uintptr_t> (window));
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
    forbiddenUnderLoaderLock (__func__);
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
    forbiddenUnderLoaderLock (__func__);
    std::lock_guard<std::mutex> guard (registry().lock);
    return registry().windows.count (reinterpret_cast<uintptr_t> (window)) != 0 ? TRUE : FALSE;
}

STANDIN_API DWORD WINAPI GetWindowThreadProcessId (HWND window, LPDWORD processId)
{
    forbiddenUnderLoaderLock (__func__);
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
    forbiddenUnderLoaderLock (__func__);
    if (message == WM_CLOSE)
        DestroyWindow (window);
    return 0;
}

STANDIN_API BOOL WINAPI PostMessageA (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    forbiddenUnderLoaderLock (__func__);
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
    forbiddenUnderLoaderLock (__func__);
    PostMessageA (nullptr, WM_QUIT, static_cast<WPARAM> (exitCode), 0);
}

STANDIN_API BOOL WINAPI PeekMessageA (LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    forbiddenUnderLoaderLock (__func__);
    return take (message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

STANDIN_API BOOL WINAPI GetMessageA (LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    forbiddenUnderLoaderLock (__func__);
    MSG taken {};
    take (&taken, window, filterMin, filterMax, true, true);
    if (message != nullptr)
        *message = taken;
    return taken.message == WM_QUIT ? FALSE : TRUE;
}

STANDIN_API LRESULT WINAPI DispatchMessageA (const MSG* message)
{
    forbiddenUnderLoaderLock (__func__);
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return callProcedure (message->hwnd, message->message, message->wParam, message->lParam);
}

STANDIN_API LRESULT WINAPI SendMessageA (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    forbiddenUnderLoaderLock (__func__);
    LRESULT result = 0;
    if (sendToWindow (window, message, wParam, lParam, nullptr, INFINITE, false, result) == SendOutcome::noWindow)
        SetLastError (ERROR_INVALID_WINDOW_HANDLE);
    return result;
}

STANDIN_API LRESULT WINAPI SendMessageTimeoutA (HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                                UINT timeoutMs, PDWORD_PTR result)
{
    forbiddenUnderLoaderLock (__func__);
    LRESULT answered = 0;
    switch (sendToWindow (window, message, wParam, lParam, nullptr, timeoutMs, (flags & SMTO_ABORTIFHUNG) != 0,
                          answered))
    {
        case SendOutcome::answered:
            if (result != nullptr)
                *result = static_cast<DWORD_PTR> (answered);
            return 1;
        case SendOutcome::noWindow:
            SetLastError (ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        case SendOutcome::timedOut:
            SetLastError (ERROR_TIMEOUT);
            return 0;
    }
    return 0;
}

STANDIN_API BOOL WINAPI TranslateMessage (const MSG*)
{
    forbiddenUnderLoaderLock (__func__);
    return FALSE;
}

STANDIN_API HCURSOR WINAPI LoadCursorA (HINSTANCE, LPCSTR cursorName)
{
    forbiddenUnderLoaderLock (__func__);
    return cursorName == IDC_ARROW ? reinterpret_cast<HCURSOR> (uintptr_t { 0x10003 }) : nullptr;
}

STANDIN_API HGDIOBJ WINAPI GetStockObject (int object)
{
    forbiddenUnderLoaderLock (__func__);
    return object >= 0 && object <= 19 ? reinterpret_cast<HGDIOBJ> (uintptr_t { 0x1900010 } + unsigned (object)) : nullptr;
}

STANDIN_API BOOL WINAPI AllowSetForegroundWindow (DWORD)
{
    forbiddenUnderLoaderLock (__func__);
    return TRUE;
}

STANDIN_API BOOL StandinSetWakeHook (void (*hook) (void*), void* context)
{
    const auto queue = ownQueue();
    std::lock_guard<std::mutex> hookGuard (queue->hookLock);
    queue->hook = hook;
    queue->hookContext = context;
    return TRUE;
}
