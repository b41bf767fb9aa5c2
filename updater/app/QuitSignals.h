#pragma once

#include <functional>

// While an object lives, the operating system's requests to end the program
// reach onQuitRequest on the message thread, as a logoff or shutdown does on
// Windows through the framework. One object at a time: the requests are
// process-wide.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

    // False when the requests could not be routed; the system's default
    // handling then stays in place.
    bool isActive() const { return active; }

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    std::function<void()> onQuitRequest;
    bool active = false;
};
