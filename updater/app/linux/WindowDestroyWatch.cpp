// Linux: the framework hears of its window's destruction but does nothing
// about it, and the process would go on without a window, holding the
// single-instance lock. A connection of the program's own to the same
// server asks for the window's structure events; the message loop watches it.
#include "app/WindowDestroyWatch.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/linux/Xlib.h"

#include <utility>

struct WindowDestroyWatch::Watch
{
    const xlib::Calls& x;
    Display* display;
    Window window;
    std::function<void()> onDestroyed;
    bool told = false;

    // Reads every event that came; true when the window's destruction was among them.
    bool destroyedSinceLastLook()
    {
        bool destroyed = false;
        while (x.pending (display) > 0)
        {
            XEvent event;
            x.nextEvent (display, &event);
            destroyed = destroyed || (event.type == DestroyNotify && event.xdestroywindow.window == window);
        }
        return destroyed;
    }
};

WindowDestroyWatch::WindowDestroyWatch (juce::Component& component, std::function<void()> onDestroyed)
{
    const auto* x = xlib::calls();
    auto* peer = component.getPeer();
    if (x == nullptr || peer == nullptr)
        return;
    Display* display = x->openDisplay (xlib::frameworkDisplayName());
    if (display == nullptr)
        return;
    const auto window = static_cast<Window> (reinterpret_cast<uintptr_t> (peer->getNativeHandle()));
    watch.reset (new Watch { *x, display, window, std::move (onDestroyed) });
    x->selectInput (display, window, StructureNotifyMask);
    x->flush (display);
    juce::LinuxEventLoop::registerFdCallback (x->connectionNumber (display), [this] (int)
    {
        if (watch->destroyedSinceLastLook() && ! std::exchange (watch->told, true))
            watch->onDestroyed();
    });
}

WindowDestroyWatch::~WindowDestroyWatch()
{
    if (! watch)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (watch->x.connectionNumber (watch->display));
    watch->x.closeDisplay (watch->display);
}

bool WindowDestroyWatch::isWatching() const { return watch != nullptr; }
