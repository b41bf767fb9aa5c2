#include "TerminalClaim.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace emulated::detail
{
namespace
{
// The holder runs between fork and exit in a copy of a process with other
// threads and umockdev's preload, whose wrappers take locks: it makes raw
// system calls only.
void closeRange (unsigned first, unsigned last, unsigned openLimit)
{
    if (first > last)
        return;
    if (::syscall (SYS_close_range, first, last, 0) == 0)
        return;
    for (unsigned fd = first; fd <= last && fd < openLimit; ++fd)
        ::syscall (SYS_close, fd);
}

[[noreturn]] void holdTerminal (const char* terminal, int ready, int released, unsigned openLimit)
{
    // Nothing of the parent's stays open here but the two pipes: a copy of
    // the master would keep the node from hanging up.
    const unsigned low = unsigned (ready < released ? ready : released);
    const unsigned high = unsigned (ready < released ? released : ready);
    if (low > 0)
        closeRange (0, low - 1, openLimit);
    closeRange (low + 1, high - 1, openLimit);
    closeRange (high + 1, ~0U, openLimit);
    char answer = 0;
    if (::syscall (SYS_setsid) >= 0)
    {
        // A host that heard the plug may have opened the node first and
        // taken the terminal already: with 1, TIOCSCTTY takes it back if the
        // test bed may (CAP_SYS_ADMIN), and takes a free one in any case.
        const long fd = ::syscall (SYS_openat, AT_FDCWD, terminal, O_RDWR | O_NOCTTY);
        if (fd >= 0)
        {
            if (::syscall (SYS_ioctl, fd, TIOCSCTTY, 1) == 0)
                answer = 1;
            ::syscall (SYS_close, fd);
        }
    }
    ::syscall (SYS_write, ready, &answer, 1);
    ::syscall (SYS_close, ready);
    while (::syscall (SYS_read, released, &answer, 1) < 0 && errno == EINTR)
    {
    }
    ::syscall (SYS_exit_group, 0);
    std::abort();
}
} // namespace

TerminalClaim::TerminalClaim (int master)
{
    char terminal[PATH_MAX];
    int ready[2];
    int released[2];
    if (::ptsname_r (master, terminal, sizeof terminal) != 0)
        return;
    if (::pipe2 (ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2 (released, O_CLOEXEC) != 0)
    {
        ::close (ready[0]);
        ::close (ready[1]);
        return;
    }
    rlimit files {};
    const unsigned openLimit = ::getrlimit (RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                                   ? unsigned (files.rlim_cur)
                                   : 65536;
    const pid_t child = ::fork();
    if (child == 0)
        holdTerminal (terminal, ready[1], released[0], openLimit);
    ::close (ready[1]);
    ::close (released[0]);
    char answer = 0;
    ssize_t n;
    while ((n = ::read (ready[0], &answer, 1)) < 0 && errno == EINTR)
    {
    }
    ::close (ready[0]);
    if (child < 0)
    {
        ::close (released[1]);
        return;
    }
    holder = child;
    release = released[1];
    if (n != 1 || answer != 1)
        end(); // the holder could not take the terminal: it has nothing to hold
}

TerminalClaim::~TerminalClaim()
{
    end();
}

void TerminalClaim::end()
{
    if (release >= 0)
        ::close (release);
    // A child forked since (and not yet exec'd) may hold a copy of `release`:
    // the holder is not waited for to see it closed.
    if (holder > 0)
        ::kill (holder, SIGKILL);
    if (holder > 0)
        while (::waitpid (holder, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    release = -1;
    holder = -1;
}
} // namespace emulated::detail
