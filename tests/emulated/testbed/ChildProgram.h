// The program the test bed runs: started with the signals it should get
// back unblocked, so that it inherits only the environment (the preload,
// the test bed's folder) and the open files not marked close-on-exec.
#pragma once

#include <signal.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testbed
{
class ChildProgram
{
public:
    ChildProgram (const std::vector<std::string>& command, const sigset_t& signalMask);
    // A program still running is asked to end and waited for.
    ~ChildProgram();

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;

    bool started() const { return child > 0; }
    const std::string& failure() const { return why; }

    void askToEnd();
    // True once it has ended; its exit code then, 128 + the signal if a signal ended it.
    bool ended (int& exitCode);

private:
    pid_t child = -1;
    bool reaped = false;
    int code = 0;
    std::string why;
};
} // namespace testbed
