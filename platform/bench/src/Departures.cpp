// The controller model's departures and returns.
#include "Departures.h"

#include <condition_variable>
#include <mutex>

namespace bench::detail
{
// The threads and their owner meet here: a thread waits out a return's delay
// on this alone, so that the owner's going drops a pending return.
struct Departures::Shared
{
    std::mutex lock;
    std::condition_variable changed;
    int pending = 0;      // departures (and returns) begun, not yet ended
    bool closing = false; // the owner is going

    // False when the owner went first.
    bool sleep (std::chrono::milliseconds delay)
    {
        std::unique_lock<std::mutex> guard (lock);
        return ! changed.wait_for (guard, delay, [this] { return closing; });
    }
    void ended()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            --pending;
        }
        changed.notify_all();
    }
};

Departures::Departures() : shared (std::make_shared<Shared>()) {}

Departures::~Departures()
{
    {
        std::lock_guard<std::mutex> guard (shared->lock);
        shared->closing = true;
    }
    shared->changed.notify_all();
    for (auto& thread : threads)
    {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // the owner's last holder was this departure
        else if (thread.joinable())
            thread.join();
    }
}

void Departures::begin (std::function<bool()> leave, std::optional<std::chrono::milliseconds> returnAfter,
                        std::function<void()> comeBack)
{
    {
        std::lock_guard<std::mutex> counting (shared->lock);
        ++shared->pending;
    }
    threads.emplace_back ([leave = std::move (leave), returnAfter, comeBack = std::move (comeBack), shared = shared]
    {
        // Once `leave` returns, the owner and this object may be gone: only
        // `shared` and the closure's own copies are touched.
        const bool left = leave();
        if (left && returnAfter && shared->sleep (*returnAfter))
            comeBack();
        shared->ended();
    });
}

bool Departures::waitUntilSettled (std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard (shared->lock);
    return shared->changed.wait_for (guard, limit, [this] { return shared->pending == 0; });
}
} // namespace bench::detail
