// Windows: DestroyWindow works only on the calling thread's own windows, so
// there is nothing to watch.
#include "app/WindowDestroyWatch.h"

struct WindowDestroyWatch::Watch
{
};

WindowDestroyWatch::WindowDestroyWatch (juce::Component&, std::function<void()>) {}

WindowDestroyWatch::~WindowDestroyWatch() = default;

bool WindowDestroyWatch::isWatching() const { return false; }
