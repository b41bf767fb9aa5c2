#include "app/CommandLine.h"

#include "app/Application.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kExitAnswered = 0;
constexpr int kExitUsage = 2;

// The process's arguments as the kernel holds them, the program's path first.
std::vector<std::string> processArguments()
{
    std::ifstream in ("/proc/self/cmdline", std::ios::binary);
    const std::string all ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();)
    {
        const auto end = all.find ('\0', start);
        arguments.push_back (all.substr (start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

std::string programName (const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return "VXM-Q4Update";
    const auto slash = arguments[0].rfind ('/');
    return slash == std::string::npos ? arguments[0] : arguments[0].substr (slash + 1);
}

void printHelp (const std::string& name)
{
    std::printf ("Usage: %s [--help | --version]\n"
                 "Updates the firmware of a VXM-Q4 controller started in update mode, with the\n"
                 "update file VXM-Q4_UP.upd beside the program. Without an argument it opens its\n"
                 "window; it needs a display for that.\n"
                 "\n"
                 "  --help     show this text and exit\n"
                 "  --version  show the program's version and exit\n",
                 name.c_str());
}
} // namespace

std::optional<int> answerCommandLine()
{
    const auto arguments = processArguments();
    if (arguments.size() <= 1)
        return std::nullopt;

    const auto name = programName (arguments);
    if (arguments.size() == 2 && arguments[1] == "--help")
    {
        printHelp (name);
        return kExitAnswered;
    }
    if (arguments.size() == 2 && arguments[1] == "--version")
    {
        std::printf ("%s %s\n", name.c_str(), Application::kApplicationVersion);
        return kExitAnswered;
    }

    // The first argument that is not one of the two alone.
    const bool firstIsKnown = arguments[1] == "--help" || arguments[1] == "--version";
    const auto& refused = firstIsKnown ? arguments[2] : arguments[1];
    std::fprintf (stderr, "%s: unexpected argument '%s' (it takes --help or --version alone)\n", name.c_str(),
                  refused.c_str());
    return kExitUsage;
}
