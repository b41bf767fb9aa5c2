#include "ChildProgram.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testbed
{
namespace
{
constexpr int kSignalledExit = 128;
} // namespace

ChildProgram::ChildProgram (const std::vector<std::string>& command, const sigset_t& signalMask)
{
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setsigmask (&attributes, &signalMask);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);
    const int failed = ::posix_spawnp (&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    if (failed != 0)
    {
        child = -1;
        why = command[0] + ": " + std::strerror (failed);
    }
}

ChildProgram::~ChildProgram()
{
    if (child <= 0 || reaped)
        return;
    ::kill (child, SIGTERM);
    int status = 0;
    ::waitpid (child, &status, 0);
}

void ChildProgram::askToEnd()
{
    if (child > 0 && ! reaped)
        ::kill (child, SIGTERM);
}

bool ChildProgram::ended (int& exitCode)
{
    if (child <= 0)
        return false;
    int status = 0;
    if (! reaped && ::waitpid (child, &status, WNOHANG) == child)
    {
        reaped = true;
        code = WIFEXITED (status) ? WEXITSTATUS (status) : kSignalledExit + WTERMSIG (status);
    }
    exitCode = code;
    return reaped;
}
} // namespace testbed
