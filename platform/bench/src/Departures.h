// The threads on which the controller model leaves the machine for its
// unplug faults, and comes back for its re-plug faults. Unplugging waits for
// the device's model calls to end, and a fault begins inside one: so each
// departure runs on a thread of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace bench::detail
{
class Departures
{
public:
    Departures();
    // Drops every return still waiting out its delay, and waits for the
    // threads, except the calling one (the owner's last holder may be a
    // departure itself).
    ~Departures();

    Departures (const Departures&) = delete;
    Departures& operator= (const Departures&) = delete;

    // On a thread of its own: runs `leave`; when it left and `returnAfter`
    // is set, waits that long and runs `comeBack`, unless this object goes
    // first. Neither may use this object: it may be gone while they run.
    void begin (std::function<bool()> leave, std::optional<std::chrono::milliseconds> returnAfter,
                std::function<void()> comeBack);

    // Until every departure begun has ended; false when the limit passed first.
    bool waitUntilSettled (std::chrono::milliseconds limit) const;

private:
    struct Shared;

    // Shared with the threads, which may outlive this object.
    const std::shared_ptr<Shared> shared;
    std::vector<std::thread> threads;
};
} // namespace bench::detail
