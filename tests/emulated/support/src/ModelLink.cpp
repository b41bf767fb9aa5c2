#include "ModelLink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace emulated::detail
{
namespace
{
// How often the link looks again while no one holds the node open (the
// master then reads EIO and polls as hung up at once).
constexpr int kNoClientRetryMs = 10;

void setNonBlocking (int fd)
{
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
}

// A program started from the test bed must not hold the device's side of
// the node: unplugging could not hang the node up while it did.
int keptFromChildren (int fd)
{
    ::fcntl (fd, F_SETFD, ::fcntl (fd, F_GETFD) | FD_CLOEXEC);
    return fd;
}
} // namespace

class ModelLink::Sink final : public bench::InputSink
{
public:
    explicit Sink (ModelLink& l) : link (l) {}

    // Goes out once the link has asked the model about the next report.
    void deliver (const unsigned char* report, size_t length) override
    {
        link.later.emplace (Clock::now(), bench::Report (report, report + length));
    }

    void deliverAfter (std::chrono::milliseconds delay, bench::Report report) override
    {
        link.later.emplace (Clock::now() + delay, std::move (report));
    }

private:
    ModelLink& link;
};

ModelLink::ModelLink (int masterFd, size_t length, std::shared_ptr<bench::DeviceModel> deviceModel,
                      ReportListener listener)
    : master (keptFromChildren (masterFd)), wake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)), reportLength (length),
      model (std::move (deviceModel)), heard (std::move (listener)), thread ([this] { run(); })
{
}

ModelLink::~ModelLink()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write (wake, &one, sizeof one);
    thread.join();
    ::close (wake);
    ::close (master);
}

std::thread::id ModelLink::threadId() const
{
    return thread.get_id();
}

void ModelLink::run()
{
    setNonBlocking (master);
    for (;;)
    {
        pollfd fds[] = { { master, POLLIN, 0 }, { wake, POLLIN, 0 } };
        ::poll (fds, 2, millisecondsToNextDelivery());
        if (fds[1].revents != 0)
            return;
        deliverDue();
        if (fds[0].revents == 0 || readFromHost())
            continue;
        // No one holds the node open: what a client left half written is
        // gone with it, and the master reads as hung up until the next open.
        assembling.clear();
        const int next = millisecondsToNextDelivery();
        if (waitForWake (next < 0 ? kNoClientRetryMs : std::min (next, kNoClientRetryMs)))
            return;
    }
}

bool ModelLink::readFromHost()
{
    unsigned char bytes[256];
    const size_t wanted = std::min (sizeof bytes, reportLength - assembling.size());
    const ssize_t n = ::read (master, bytes, wanted);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0)
        return false;
    assembling.insert (assembling.end(), bytes, bytes + n);
    if (assembling.size() < reportLength)
        return true;
    bench::Report report;
    report.swap (assembling);
    if (heard)
        heard (report);
    Sink sink (*this);
    model->onOutputReport (report.data(), report.size(), sink);
    // The host writes its next report once it has this one's answer: a node
    // stopped now holds that write, as a device that no longer reads its
    // endpoint holds a real one.
    if (! model->takesNextReport())
        stopHostWrites();
    deliverDue();
    return true;
}

void ModelLink::stopHostWrites()
{
    // Flow control of the host's side, set through an opening of its own
    // that goes again at once: the node's openers stay as they were. Bytes
    // the device sends still pass, whatever their values (the node has no
    // IXON to read them as flow control), and closing the master hangs the
    // node up as ever, failing the held write.
    char terminal[PATH_MAX];
    if (::ptsname_r (master, terminal, sizeof terminal) != 0)
        return;
    const int side = ::open (terminal, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (side < 0)
        return;
    ::tcflow (side, TCOOFF);
    ::close (side);
}

void ModelLink::deliverDue()
{
    const auto now = Clock::now();
    while (! later.empty() && later.begin()->first <= now)
    {
        const bench::Report report = std::move (later.begin()->second);
        later.erase (later.begin());
        writeToHost (report.data(), report.size());
    }
}

void ModelLink::writeToHost (const unsigned char* report, size_t length)
{
    // The node's reads return the data without the report ID of a device
    // that has none. While no one holds the node open the pty would keep the
    // report for the next opener; a device's report then reaches no one.
    if (length <= 1 || ! hostHoldsNode())
        return;
    const unsigned char* bytes = report + 1;
    size_t left = length - 1;
    while (left > 0)
    {
        const ssize_t n = ::write (master, bytes, left);
        if (n > 0)
        {
            bytes += n;
            left -= size_t (n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return; // no one holds the node open: the report is lost, as on a real device
        // A host that does not read: wait for room, the whole report or nothing
        // of it split, until stopped.
        pollfd fds[] = { { master, POLLOUT, 0 }, { wake, POLLIN, 0 } };
        ::poll (fds, 2, -1);
        if (fds[1].revents != 0)
            return;
    }
}

int ModelLink::millisecondsToNextDelivery() const
{
    if (later.empty())
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds> (later.begin()->first - Clock::now());
    return int (std::max<std::chrono::milliseconds::rep> (wait.count(), 0));
}

bool ModelLink::hostHoldsNode() const
{
    pollfd fd { master, POLLOUT, 0 };
    ::poll (&fd, 1, 0);
    return (fd.revents & POLLHUP) == 0;
}

bool ModelLink::waitForWake (int milliseconds)
{
    pollfd fd { wake, POLLIN, 0 };
    return ::poll (&fd, 1, milliseconds) > 0;
}
} // namespace emulated::detail
