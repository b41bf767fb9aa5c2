// What a library's entry point hears when it goes: however the process
// ends, it is told that the process is ending, as Windows tells it; only
// an unload during the process's life says that it is being unloaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{
struct Ending
{
    std::string detaches;
    int status = -1;
};

Ending runEndingProbe (const char* how)
{
    Ending ending;
    FILE* pipe = ::popen ((std::string (ENDING_PROBE_PATH) + " " + how).c_str(), "r");
    if (pipe == nullptr)
        return ending;
    char chunk[128];
    while (std::fgets (chunk, sizeof chunk, pipe) != nullptr)
        ending.detaches += chunk;
    const int status = ::pclose (pipe);
    ending.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return ending;
}
} // namespace

TEST (StandinProcessEnd, ALibraryHearsTheProcessEndingHoweverItEndsAndAnUnloadOnlyFromFreeLibrary)
{
    struct Case
    {
        const char* how;
        const char* detaches;
    };
    const Case cases[] = {
        { "return", "ending\n" },
        { "exit", "ending\n" },
        { "ExitProcess", "ending\n" },
        { "unload", "unloaded\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        const Ending ending = runEndingProbe (c.how);
        EXPECT_EQ (ending.status, 0);
        EXPECT_EQ (ending.detaches, c.detaches);
    }
}
