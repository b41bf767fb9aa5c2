#pragma once

#include "update/TransferProtocol.h"

#include <juce_core/juce_core.h>

#include <functional>

// What tests and tools may change about a MainComponent. The program builds
// it with the defaults: the update file beside the executable, the
// protocol's own time limits, the application's quit, the accessibility
// layer's announcements.
struct MainComponentSeams
{
    juce::File updateFolder; // empty: the running executable's folder
    transfer::TransferTimings timings;
    std::function<void()> requestQuit; // empty: the application's systemRequestedQuit
    // Tells a screen reader what a new screen says; empty: the framework's announcement.
    std::function<void (const juce::String&)> announce;
};
