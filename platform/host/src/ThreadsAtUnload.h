// The host source's threads end before the library goes: each registers
// while it runs, and when the library unloads every one still registered
// is stopped and joined.
#pragma once

namespace host
{
class StoppableThread
{
public:
    virtual ~StoppableThread() = default;
    // Ends the thread and waits for it; may be called again, from any thread.
    virtual void stopThread() = 0;
};

void threadStarted (StoppableThread& thread);
// Called before the thread's owner stops it itself.
void threadEnding (StoppableThread& thread);
} // namespace host
