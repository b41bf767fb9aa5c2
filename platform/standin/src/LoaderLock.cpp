// Which thread runs a library's entry point, and the calls made there that
// the loader lock forbids. A process that ends with such calls recorded
// fails: at its end no test is left to look at them.
#include "LoaderLock.h"

#include "standin/dllentry.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace standin
{
namespace
{
// Plain, so that it can still be read while the thread's other
// thread-local objects are being destroyed.
thread_local int entryPointDepth = 0;

std::mutex violationsLock;
std::vector<std::string>& violations()
{
    // Never destroyed: detaches at process end still record.
    static auto* calls = new std::vector<std::string>();
    return *calls;
}

std::string joined (const std::vector<std::string>& calls)
{
    std::string text;
    for (const auto& call : calls)
        text += (text.empty() ? "" : " ") + call;
    return text;
}

// The exit status of a process whose entry points broke the rule.
constexpr int kViolationExitStatus = 70;

// The stand-in unloads after every library that uses it, so this runs
// after their detaches at process end.
__attribute__ ((destructor)) void failTheProcessOnViolations()
{
    std::lock_guard<std::mutex> guard (violationsLock);
    if (violations().empty())
        return;
    const std::string text = "stand-in: called inside a library's entry point, which the loader lock forbids: "
                             + joined (violations()) + "\n";
    [[maybe_unused]] const auto written = ::write (2, text.data(), text.size());
    ::_exit (kViolationExitStatus);
}
} // namespace

void forbiddenUnderLoaderLock (const char* call)
{
    if (entryPointDepth == 0)
        return;
    std::lock_guard<std::mutex> guard (violationsLock);
    violations().emplace_back (call);
}
} // namespace standin

STANDIN_API BOOL StandinRunEntryPoint (StandinEntryPoint entry, DWORD reason, LPVOID reserved)
{
    ++standin::entryPointDepth;
    const BOOL result = entry (nullptr, reason, reserved);
    --standin::entryPointDepth;
    return result;
}

STANDIN_API DWORD StandinLoaderLockViolations (char* calls, DWORD room)
{
    std::lock_guard<std::mutex> guard (standin::violationsLock);
    if (calls != nullptr && room > 0)
    {
        const std::string text = standin::joined (standin::violations());
        const size_t length = std::min<size_t> (text.size(), room - 1);
        std::memcpy (calls, text.data(), length);
        calls[length] = '\0';
    }
    return static_cast<DWORD> (standin::violations().size());
}

STANDIN_API void StandinForgetLoaderLockViolations()
{
    std::lock_guard<std::mutex> guard (standin::violationsLock);
    standin::violations().clear();
}
