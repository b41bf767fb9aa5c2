// Linux: SIGTERM, SIGINT and SIGHUP are the system's requests to end the
// program. Their handler only writes a byte to a pipe (all a signal handler
// may safely do); the message thread watches the pipe's read end and makes
// the request there. This replaces the framework's own SIGINT handling,
// which would quit the message loop without asking the application.
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace
{
constexpr int kQuitSignals[] = { SIGTERM, SIGINT, SIGHUP };
constexpr int kQuitSignalCount = static_cast<int> (std::size (kQuitSignals));

// The route is process-wide, as signal dispositions are.
std::atomic<int> wakeWriteEnd { -1 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads it");
int wakeReadEnd = -1;
struct sigaction previousActions[kQuitSignalCount];

void noteQuitSignal (int)
{
    const int savedErrno = errno;
    const int fd = wakeWriteEnd.load();
    const char wake = 1;
    // A full pipe already holds a wake-up; nothing is lost by a failed write.
    if (fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write (fd, &wake, 1);
    }
    errno = savedErrno;
}

void drain (int fd)
{
    char bytes[64];
    while (::read (fd, bytes, sizeof bytes) > 0)
    {
    }
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequestToUse) : onQuitRequest (std::move (onQuitRequestToUse))
{
    jassert (wakeReadEnd < 0); // one object at a time
    // Without the message loop's watcher nobody would read the pipe.
    if (wakeReadEnd >= 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeReadEnd = ends[0];
    wakeWriteEnd = ends[1];

    // Watched before the handlers go in, so that no wake-up goes unseen.
    juce::LinuxEventLoop::registerFdCallback (wakeReadEnd, [this] (int fd) {
        drain (fd);
        onQuitRequest();
    });

    struct sigaction action {};
    action.sa_handler = noteQuitSignal;
    sigemptyset (&action.sa_mask);
    // Other threads' blocking calls go on after the handler; the message
    // thread's wait wakes up by the pipe.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kQuitSignalCount; ++i)
        ::sigaction (kQuitSignals[i], &action, &previousActions[i]);
    active = true;
}

QuitSignals::~QuitSignals()
{
    if (! active)
        return;
    // The earlier handlers first, then the pipe: no new wake-up can reach it.
    for (int i = 0; i < kQuitSignalCount; ++i)
        ::sigaction (kQuitSignals[i], &previousActions[i], nullptr);
    const int writeEnd = wakeWriteEnd.exchange (-1);
    juce::LinuxEventLoop::unregisterFdCallback (wakeReadEnd);
    ::close (wakeReadEnd);
    ::close (writeEnd);
    wakeReadEnd = -1;
}
