#include "app/linux/Xlib.h"

#include <cstdlib>
#include <dlfcn.h>

namespace xlib
{
namespace
{
// What the framework opens when DISPLAY is unset or empty.
constexpr const char* kFrameworkDefaultDisplay = ":0.0";

template <typename Function>
bool load (void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (::dlsym (library, name));
    return function != nullptr;
}

Calls loadCalls (bool& complete)
{
    Calls c;
    void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    complete = library != nullptr && load (library, "XOpenDisplay", c.openDisplay)
               && load (library, "XCloseDisplay", c.closeDisplay) && load (library, "XSelectInput", c.selectInput)
               && load (library, "XPending", c.pending) && load (library, "XNextEvent", c.nextEvent)
               && load (library, "XFlush", c.flush) && load (library, "XConnectionNumber", c.connectionNumber);
    return c;
}
} // namespace

const Calls* calls()
{
    static bool complete = false;
    static const Calls loaded = loadCalls (complete);
    return complete ? &loaded : nullptr;
}

const char* frameworkDisplayName()
{
    const char* fromEnvironment = std::getenv ("DISPLAY");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : kFrameworkDefaultDisplay;
}
} // namespace xlib
