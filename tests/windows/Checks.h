// A small check recorder: every check prints one line with its group, its
// name and its result, and the run ends with a closing count.
#pragma once

#include <cstdio>
#include <sstream>
#include <type_traits>
#include <string>

namespace conformance
{
class Checks
{
public:
    void group (const std::string& name) { current = name; }

    bool check (const std::string& name, bool ok, const std::string& detail = {})
    {
        if (ok)
            ++passed;
        else
            ++failed;
        std::printf ("%s  %s: %s%s%s\n", ok ? "PASS" : "FAIL", current.c_str(), name.c_str(),
                     ok || detail.empty() ? "" : " -- ", ok ? "" : detail.c_str());
        std::fflush (stdout);
        return ok;
    }

    // The expected value is taken in the actual value's type: the Win32
    // constants are of other integer types on each target.
    template <typename A, typename E>
    bool equal (const std::string& name, const A& actual, const E& expected)
    {
        const A wanted = static_cast<A> (expected);
        const bool ok = actual == wanted;
        return check (name, ok, ok ? std::string() : "got " + text (actual) + ", expected " + text (wanted));
    }

    // A check that this target cannot run; it counts neither way but is
    // named, with the reason.
    void skip (const std::string& name, const std::string& why)
    {
        ++skipped;
        std::printf ("SKIP  %s: %s -- %s\n", current.c_str(), name.c_str(), why.c_str());
        std::fflush (stdout);
    }

    int finish (const char* target) const
    {
        std::printf ("conformance (%s): %d passed, %d failed, %d skipped\n", target, passed, failed, skipped);
        std::fflush (stdout);
        return failed == 0 ? 0 : 1;
    }

private:
    template <typename T>
    static std::string text (const T& value)
    {
        std::ostringstream out;
        if constexpr (std::is_pointer_v<T>)
            out << reinterpret_cast<const void*> (value);
        else if constexpr (std::is_same_v<T, std::string>)
            out << '"' << value << '"';
        else
            out << value;
        return out.str();
    }

    std::string current;
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};
} // namespace conformance
