#include "HidgLink.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace gadget::detail
{
namespace
{
// How long the link waits before reading again after the node failed a
// read (the host has not configured the device yet, or it is going).
constexpr int kRetryAfterErrorMs = 10;
constexpr size_t kLargestReport = 1024;
} // namespace

class HidgLink::Sink final : public bench::InputSink
{
public:
    explicit Sink (HidgLink& l) : link (l) {}

    void deliver (const unsigned char* report, size_t length) override { link.writeToHost (report, length); }

    void deliverAfter (std::chrono::milliseconds delay, bench::Report report) override
    {
        link.later.emplace (Clock::now() + delay, std::move (report));
    }

private:
    HidgLink& link;
};

HidgLink::HidgLink (int hidgFd, size_t length, std::shared_ptr<bench::DeviceModel> deviceModel,
                    ReportListener listener, int readsBeforeStop, StopListener stopListener)
    : hidg (hidgFd), wake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)), reportLength (length),
      model (std::move (deviceModel)), heard (std::move (listener)), stopped (std::move (stopListener)),
      readsLeft (readsBeforeStop), thread ([this] { run(); })
{
}

HidgLink::~HidgLink()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write (wake, &one, sizeof one);
    thread.join();
    ::close (wake);
    ::close (hidg);
}

void HidgLink::run()
{
    for (;;)
    {
        pollfd fds[] = { { hidg, short (readsLeft != 0 ? POLLIN : 0), 0 }, { wake, POLLIN, 0 } };
        ::poll (fds, 2, millisecondsToNextDelivery());
        if (fds[1].revents != 0)
            return;
        deliverDue();
        if ((fds[0].revents & POLLIN) != 0)
            readFromHost();
        else if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
        {
            pollfd idle { wake, POLLIN, 0 };
            if (::poll (&idle, 1, kRetryAfterErrorMs) > 0)
                return;
        }
    }
}

void HidgLink::readFromHost()
{
    // The host's report without its ID byte: report ID 0 goes in front.
    bench::Report report (std::max (reportLength, size_t (1)), 0);
    unsigned char bytes[kLargestReport];
    const ssize_t n = ::read (hidg, bytes, std::min (sizeof bytes, report.size() - 1));
    if (n <= 0)
        return;
    std::copy (bytes, bytes + n, report.begin() + 1);
    report.resize (size_t (n) + 1);
    if (heard)
        heard (report);
    Sink sink (*this);
    model->onOutputReport (report.data(), report.size(), sink);
    if (readsLeft > 0 && --readsLeft == 0 && stopped)
        stopped();
}

void HidgLink::deliverDue()
{
    const auto now = Clock::now();
    while (! later.empty() && later.begin()->first <= now)
    {
        const bench::Report report = std::move (later.begin()->second);
        later.erase (later.begin());
        writeToHost (report.data(), report.size());
    }
}

void HidgLink::writeToHost (const unsigned char* report, size_t length)
{
    if (length <= 1)
        return;
    // One write is one input report; while the host has not yet taken the
    // last one, f_hid takes none: wait for room until stopped.
    for (;;)
    {
        const ssize_t n = ::write (hidg, report + 1, length - 1);
        if (n >= 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return; // the host has gone: the report reaches no one, as on a real device
        pollfd fds[] = { { hidg, POLLOUT, 0 }, { wake, POLLIN, 0 } };
        ::poll (fds, 2, -1);
        if (fds[1].revents != 0)
            return;
    }
}

int HidgLink::millisecondsToNextDelivery() const
{
    if (later.empty())
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds> (later.begin()->first - Clock::now());
    return int (std::max<std::chrono::milliseconds::rep> (wait.count(), 0));
}
} // namespace gadget::detail
