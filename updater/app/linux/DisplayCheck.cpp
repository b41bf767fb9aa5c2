// Linux: the framework draws through X11 and, when no server answers, goes
// on without a screen until a window needs one and crashes. The program asks
// the server the framework will ask, before anything else starts.
#include "app/DisplayCheck.h"

#include "app/linux/Xlib.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The framework tries twice: some servers refuse the first connection.
constexpr int kOpenAttempts = 2;

bool serverAnswers (const xlib::Calls* x, const char* displayName)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
    {
        if (Display* display = x->openDisplay (displayName))
        {
            x->closeDisplay (display);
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
    const char* displayName = xlib::frameworkDisplayName();
    const auto* x = xlib::calls();
    if (x == nullptr)
    {
        std::fprintf (stderr, "VXM-Q4Update: cannot open a window: libX11 could not be loaded (%s)\n",
                      xlib::loadProblem());
        return false;
    }
    if (serverAnswers (x, displayName))
        return true;
    if (named)
        std::fprintf (stderr, "VXM-Q4Update: cannot open a display: no X server answers on DISPLAY=%s\n", displayName);
    else
        std::fprintf (stderr, "VXM-Q4Update: cannot open a display: DISPLAY is not set and no X server answers on %s\n",
                      displayName);
    return false;
}
