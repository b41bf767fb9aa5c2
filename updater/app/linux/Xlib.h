// The few Xlib calls the program makes itself, loaded at run time as the
// framework loads the library, so that the program keeps no link-time X11
// dependency.
#pragma once

#include <X11/Xlib.h>

namespace xlib
{
struct Calls
{
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    int (*selectInput) (Display*, Window, long) = nullptr;
    int (*pending) (Display*) = nullptr;
    int (*nextEvent) (Display*, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
    int (*connectionNumber) (Display*) = nullptr;
};

// The calls, or none when the library or one of them is missing. The
// library stays loaded: the framework uses it too.
const Calls* calls();

// Why calls() has none: the loader's message or the call that is missing.
const char* loadProblem();

// The display the framework opens: DISPLAY, or its own default when that is
// unset or empty.
const char* frameworkDisplayName();
} // namespace xlib
