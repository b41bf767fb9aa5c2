// The pty behind an emulated hidraw node is a terminal, which a hidraw node
// never is. A session leader that opens it without O_NOCTTY takes it as its
// controlling terminal (Wine's device host is one, and opens it so), and the
// hang-up of unplugging then kills that process with SIGHUP: the host would
// lose its device host instead of hearing the controller leave. A child of
// ours, in a session of its own, holds the terminal as its controlling
// terminal from the plug on, so that no opener can; the hang-up ends that
// child instead.
#pragma once

#include <sys/types.h>

namespace emulated::detail
{
class TerminalClaim
{
public:
    // `master`: the pty's master, which stays the caller's. Claims nothing
    // if the child cannot start (the node then works as before, for every
    // opener that is no session leader).
    explicit TerminalClaim (int master);
    // Ends and reaps the child.
    ~TerminalClaim();

    TerminalClaim (const TerminalClaim&) = delete;
    TerminalClaim& operator= (const TerminalClaim&) = delete;

    bool claimed() const { return holder > 0; }

private:
    void end();

    pid_t holder = -1;
    int release = -1; // the holder ends when every copy is closed, as when the test bed dies
};
} // namespace emulated::detail
