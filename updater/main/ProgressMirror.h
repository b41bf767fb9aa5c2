#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

// The worker writes the progress from its own thread; the framework's
// progress bar reads a plain double on the message thread. This copies the
// one into the other on the message thread, so the two never race.
class ProgressMirror : private juce::Timer
{
public:
    static constexpr int kRefreshHz = 30;

    ProgressMirror (const std::atomic<double>& source, double& shown) : from (source), to (shown)
    {
        startTimerHz (kRefreshHz);
    }
    ~ProgressMirror() override { stopTimer(); }

    void refresh() { to = from.load(); }

private:
    void timerCallback() override { refresh(); }

    const std::atomic<double>& from;
    double& to;
};
