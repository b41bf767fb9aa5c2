#include "app/linux/Xlib.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace xlib
{
namespace
{
// What the framework opens when DISPLAY is unset or empty.
constexpr const char* kFrameworkDefaultDisplay = ":0.0";

constexpr const char* kLibraryName = "libX11.so.6";

struct Loaded
{
    Calls calls;
    bool complete = false;
    std::string problem; // why it is not complete
};

template <typename Function>
bool load (void* library, const char* name, Function& function, std::string& problem)
{
    function = reinterpret_cast<Function> (::dlsym (library, name));
    if (function == nullptr)
        problem = std::string (kLibraryName) + " has no " + name;
    return function != nullptr;
}

Loaded loadCalls()
{
    Loaded l;
    void* library = ::dlopen (kLibraryName, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* why = ::dlerror();
        l.problem = why != nullptr ? why : kLibraryName;
        return l;
    }
    auto& c = l.calls;
    l.complete = load (library, "XOpenDisplay", c.openDisplay, l.problem)
                 && load (library, "XCloseDisplay", c.closeDisplay, l.problem)
                 && load (library, "XSelectInput", c.selectInput, l.problem)
                 && load (library, "XPending", c.pending, l.problem)
                 && load (library, "XNextEvent", c.nextEvent, l.problem)
                 && load (library, "XFlush", c.flush, l.problem)
                 && load (library, "XConnectionNumber", c.connectionNumber, l.problem);
    return l;
}

const Loaded& loaded()
{
    static const Loaded l = loadCalls();
    return l;
}
} // namespace

const Calls* calls()
{
    return loaded().complete ? &loaded().calls : nullptr;
}

const char* loadProblem()
{
    return loaded().problem.c_str();
}

const char* frameworkDisplayName()
{
    const char* fromEnvironment = std::getenv ("DISPLAY");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : kFrameworkDefaultDisplay;
}
} // namespace xlib
