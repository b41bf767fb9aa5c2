// Kernel objects that WaitForSingleObject can wait on.
#pragma once

#include "HandleTable.h"
#include "standin/kernel.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace standin
{
// Runs `cleanup` on the calling thread when it ends: before its thread
// handle is signalled for threads of CreateThread, at thread exit for others.
void atThreadExit (std::function<void()> cleanup);

class Waitable : public KernelObject
{
public:
    // WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT.
    virtual DWORD wait (DWORD milliseconds);

protected:
    // Called with `lock` held: true when the object is signalled for the
    // calling thread, consuming the signal where the object's kind says so.
    virtual bool tryAcquire (DWORD threadId) = 0;
    // Called with `lock` held right after tryAcquire succeeded: how the wait
    // reports it (a mutex taken over from an owner that ended is abandoned).
    virtual DWORD acquiredStatus() { return WAIT_OBJECT_0; }
    // How long to sleep between tries when the signal can also come from
    // outside the process (0: only a notification on `changed` can signal).
    virtual int pollIntervalMs() const { return 0; }

    std::mutex lock;
    std::condition_variable changed;
};

class Event final : public Waitable
{
public:
    Event (bool manualReset, bool initialState) : manual (manualReset), signalled (initialState) {}
    void set();
    void reset();

private:
    bool tryAcquire (DWORD threadId) override;
    const bool manual;
    bool signalled;
};

class Thread final : public Waitable
{
public:
    void finish (DWORD code);
    bool exitCode (DWORD& code);

private:
    bool tryAcquire (DWORD threadId) override;
    bool done = false;
    DWORD result = 0;
};
} // namespace standin
