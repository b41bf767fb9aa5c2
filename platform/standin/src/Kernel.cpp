// Events, threads, waits, last error and the process calls of the stand-in.
#include "LoaderLock.h"
#include "Waitable.h"

#include "standin/kernel.h"

#include <atomic>
#include <pthread.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace standin
{
namespace
{
thread_local DWORD lastError = 0;
thread_local DWORD threadId = 0;
std::atomic<DWORD> nextThreadId { 100 };

// Plain, so that it can still be read while the thread's other
// thread-local objects are being destroyed.
thread_local bool threadEnded = false;

// A thread's life as the stand-in sees it, from its id to its end.
struct ThreadLife
{
    std::vector<std::function<void()>> cleanups;

    void begin (DWORD id) { threadId = id; }

    void end()
    {
        if (threadEnded)
            return;
        threadEnded = true;
        while (! cleanups.empty())
        {
            auto cleanup = std::move (cleanups.back());
            cleanups.pop_back();
            cleanup();
        }
    }

    ~ThreadLife() { end(); }
};
thread_local ThreadLife life;
} // namespace

void atThreadExit (std::function<void()> cleanup)
{
    if (threadEnded)
    {
        cleanup(); // the thread is ending already
        return;
    }
    life.cleanups.push_back (std::move (cleanup));
}

DWORD Waitable::wait (DWORD milliseconds)
{
    const auto self = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        if (tryAcquire (self))
            return acquiredStatus();
        if (milliseconds == 0)
            return WAIT_TIMEOUT;

        auto until = deadline;
        if (const int poll = pollIntervalMs(); poll > 0)
            until = std::min (until, std::chrono::steady_clock::now() + std::chrono::milliseconds (poll));

        if (milliseconds == INFINITE && pollIntervalMs() == 0)
            changed.wait (guard);
        else if (milliseconds == INFINITE)
            changed.wait_for (guard, std::chrono::milliseconds (pollIntervalMs()));
        else
        {
            changed.wait_until (guard, until);
            if (std::chrono::steady_clock::now() >= deadline)
                return tryAcquire (self) ? acquiredStatus() : WAIT_TIMEOUT;
        }
    }
}

void Event::set()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        signalled = true;
    }
    if (manual)
        changed.notify_all();
    else
        changed.notify_one();
}

void Event::reset()
{
    std::lock_guard<std::mutex> guard (lock);
    signalled = false;
}

bool Event::tryAcquire (DWORD)
{
    if (! signalled)
        return false;
    if (! manual)
        signalled = false;
    return true;
}

void Thread::finish (DWORD code)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        done = true;
        result = code;
    }
    changed.notify_all();
}

bool Thread::exitCode (DWORD& code)
{
    std::lock_guard<std::mutex> guard (lock);
    code = done ? result : STILL_ACTIVE;
    return true;
}

bool Thread::tryAcquire (DWORD) { return done; }

namespace
{
struct ThreadStart
{
    std::shared_ptr<Thread> thread;
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    DWORD id;
};

// Marks the thread finished however it ends: by returning, or by ExitThread,
// whose unwinding runs this destructor.
struct FinishOnExit
{
    std::shared_ptr<Thread> thread;
    DWORD code = 0;
    ~FinishOnExit()
    {
        // What the thread leaves (its windows, the mutexes it owns) is
        // settled before anyone sees it ended.
        life.end();
        thread->finish (code);
    }
};

thread_local DWORD* exitCodeSlot = nullptr;

void* runThread (void* raw)
{
    std::unique_ptr<ThreadStart> start (static_cast<ThreadStart*> (raw));
    life.begin (start->id);
    FinishOnExit finisher { start->thread };
    exitCodeSlot = &finisher.code;
    finisher.code = start->routine (start->parameter);
    return nullptr;
}
} // namespace
} // namespace standin

using namespace standin;

STANDIN_API DWORD WINAPI GetLastError() { return lastError; }
STANDIN_API void WINAPI SetLastError (DWORD error) { lastError = error; }

STANDIN_API HANDLE WINAPI CreateEventA (LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    return HandleTable::instance().add (std::make_shared<Event> (manualReset != FALSE, initialState != FALSE));
}

namespace
{
template <typename Action>
BOOL onEvent (HANDLE handle, Action action)
{
    auto event = HandleTable::instance().get<Event> (handle);
    if (! event)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    action (*event);
    return TRUE;
}
} // namespace

STANDIN_API BOOL WINAPI SetEvent (HANDLE handle)
{
    return onEvent (handle, [] (Event& event) { event.set(); });
}

STANDIN_API BOOL WINAPI ResetEvent (HANDLE handle)
{
    return onEvent (handle, [] (Event& event) { event.reset(); });
}

STANDIN_API DWORD WINAPI WaitForSingleObject (HANDLE handle, DWORD milliseconds)
{
    // A wait is for another thread to do something; one that does not wait
    // only looks.
    if (milliseconds != 0)
        forbiddenUnderLoaderLock (__func__);
    auto object = HandleTable::instance().get<Waitable> (handle);
    if (! object)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->wait (milliseconds);
}

STANDIN_API HANDLE WINAPI CreateThread (LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE routine,
                                        LPVOID parameter, DWORD creationFlags, LPDWORD id)
{
    forbiddenUnderLoaderLock (__func__);
    if (routine == nullptr || (creationFlags & CREATE_SUSPENDED) != 0)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    auto* start = new ThreadStart { thread, routine, parameter, nextThreadId.fetch_add (1) };
    const DWORD newId = start->id;

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0)
        pthread_attr_setstacksize (&attributes, std::max<size_t> (stackSize, 65536));
    pthread_t native;
    const int failed = pthread_create (&native, &attributes, runThread, start);
    pthread_attr_destroy (&attributes);
    if (failed != 0)
    {
        delete start;
        SetLastError (ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (id != nullptr)
        *id = newId;
    return HandleTable::instance().add (thread);
}

STANDIN_API void WINAPI ExitThread (DWORD exitCode)
{
    forbiddenUnderLoaderLock (__func__);
    if (exitCodeSlot != nullptr)
        *exitCodeSlot = exitCode;
    pthread_exit (nullptr);
}

STANDIN_API BOOL WINAPI GetExitCodeThread (HANDLE handle, LPDWORD exitCode)
{
    auto thread = HandleTable::instance().get<Thread> (handle);
    if (! thread || exitCode == nullptr)
    {
        SetLastError (ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return thread->exitCode (*exitCode) ? TRUE : FALSE;
}

STANDIN_API DWORD WINAPI GetCurrentThreadId()
{
    if (threadId == 0)
        life.begin (nextThreadId.fetch_add (1));
    return threadId;
}

STANDIN_API DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD> (getpid()); }

STANDIN_API void WINAPI Sleep (DWORD milliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}

STANDIN_API DWORD WINAPI GetTickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD> (duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count());
}
