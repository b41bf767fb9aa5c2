// Linux: the framework draws through X11 and, when no server answers, goes
// on without a screen until a window needs one and crashes. The program asks
// the server the framework will ask, before anything else starts.
#include "app/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
// What the framework opens when DISPLAY is unset or empty.
constexpr const char* kFrameworkDefaultDisplay = ":0.0";
// The framework tries twice: some servers refuse the first connection.
constexpr int kOpenAttempts = 2;

bool serverAnswers (const char* displayName)
{
    // Loaded at run time as the framework loads it, so the program keeps no
    // link-time X11 dependency. It stays loaded: the framework uses it next.
    void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));
    if (openDisplay == nullptr || closeDisplay == nullptr)
        return false;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
    {
        if (void* display = openDisplay (displayName))
        {
            closeDisplay (display);
            return true;
        }
    }
    return false;
}
} // namespace

bool windowSystemIsReachable()
{
    const char* fromEnvironment = std::getenv ("DISPLAY");
    const bool named = fromEnvironment != nullptr && *fromEnvironment != '\0';
    const char* displayName = named ? fromEnvironment : kFrameworkDefaultDisplay;
    if (serverAnswers (displayName))
        return true;
    if (named)
        std::fprintf (stderr, "VXM-Q4Update: cannot open a display: no X server answers on DISPLAY=%s\n", displayName);
    else
        std::fprintf (stderr, "VXM-Q4Update: cannot open a display: DISPLAY is not set and no X server answers on %s\n",
                      displayName);
    return false;
}
