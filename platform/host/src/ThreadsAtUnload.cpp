#include "ThreadsAtUnload.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace host
{
namespace
{
struct RunningThreads
{
    std::mutex lock;
    std::vector<StoppableThread*> threads;
};

RunningThreads& runningThreads()
{
    // Never destroyed: owners may still unregister while the process ends.
    static auto* running = new RunningThreads();
    return *running;
}

// Destroyed as the library unloads, after the program's own objects: what
// still runs then is stopped before the code it runs goes away.
struct StopAtUnload
{
    ~StopAtUnload()
    {
        auto& running = runningThreads();
        std::lock_guard<std::mutex> guard (running.lock);
        for (StoppableThread* thread : running.threads)
            thread->stopThread();
        running.threads.clear();
    }
};
const StopAtUnload stopAtUnload;
} // namespace

void threadStarted (StoppableThread& thread)
{
    auto& running = runningThreads();
    std::lock_guard<std::mutex> guard (running.lock);
    running.threads.push_back (&thread);
}

void threadEnding (StoppableThread& thread)
{
    auto& running = runningThreads();
    std::lock_guard<std::mutex> guard (running.lock);
    running.threads.erase (std::remove (running.threads.begin(), running.threads.end(), &thread), running.threads.end());
}
} // namespace host
