#pragma once

#include <functional>
#include <memory>

namespace juce
{
class Component;
}

// While an object lives, another client's destruction of the window (on X11
// any client may destroy any window) reaches onDestroyed on the message
// thread, once. On Windows no other process can destroy the program's
// window; the end of the session arrives through the framework instead.
class WindowDestroyWatch
{
public:
    // The window must be on the desktop, with the native window it keeps.
    WindowDestroyWatch (juce::Component& window, std::function<void()> onDestroyed);
    ~WindowDestroyWatch();

    WindowDestroyWatch (const WindowDestroyWatch&) = delete;
    WindowDestroyWatch& operator= (const WindowDestroyWatch&) = delete;

    // False when the window could not be watched.
    bool isWatching() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};
