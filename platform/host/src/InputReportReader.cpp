#include "InputReportReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>

namespace host
{
namespace
{
// Bytes asked of the node per read: more than one report of a stream node,
// and at least the longest report, which a hidraw node hands out whole or cut.
constexpr size_t kReadChunkBytes = 4096;
} // namespace

InputReportReader::InputReportReader (int nodeFd, const ReportLayout& layout, Framing framing)
    : node (nodeFd), reportLength (layout.description.caps.InputReportByteLength), framer (layout, framing),
      wake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)), queue (reportLength)
{
    if (! wake.valid())
        return;
    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        return;
    }
    threadStarted (*this);
}

InputReportReader::~InputReportReader()
{
    threadEnding (*this);
    stopThread();
}

void InputReportReader::stopThread()
{
    std::lock_guard<std::mutex> guard (joining);
    if (! thread.joinable())
        return;
    const uint64_t one = 1;
    while (::write (wake.get(), &one, sizeof one) < 0 && errno == EINTR)
        ;
    thread.join();
    // Nothing reads the node from now on: its reads fail as after an unplug.
    queue.refuseReads();
}

void InputReportReader::run()
{
    std::vector<unsigned char> chunk (std::max<size_t> (kReadChunkBytes, reportLength));
    std::vector<ReportFramer::Report> reports;
    for (;;)
    {
        pollfd waits[2] = { { node, POLLIN, 0 }, { wake.get(), POLLIN, 0 } };
        if (::poll (waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            queue.hangUp();
            return;
        }
        if (waits[1].revents != 0)
            return; // asked to stop
        // Reports that came before a hang-up are still read and handed out.
        if ((waits[0].revents & POLLIN) != 0)
        {
            if (! drainNode (chunk, reports))
                return;
            continue;
        }
        if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        {
            queue.hangUp();
            return;
        }
    }
}

bool InputReportReader::drainNode (std::vector<unsigned char>& chunk, std::vector<ReportFramer::Report>& reports)
{
    for (;;)
    {
        const ssize_t got = ::read (node, chunk.data(), chunk.size());
        if (got > 0)
        {
            reports.clear();
            framer.take (chunk.data(), size_t (got), reports);
            deliver (reports);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // 0: an emulated node's hang-up; -1 EIO or ENODEV: a real one's.
        queue.hangUp();
        return false;
    }
}

void InputReportReader::deliver (std::vector<ReportFramer::Report>& reports)
{
    for (auto& report : reports)
        queue.deliver (std::move (report));
}

BOOL InputReportReader::read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED record, bool overlappedHandle)
{
    return queue.read (buffer, length, bytesRead, record, overlappedHandle);
}

BOOL InputReportReader::cancel() { return queue.cancel(); }

bool InputReportReader::disconnected() const { return queue.disconnected(); }
} // namespace host
