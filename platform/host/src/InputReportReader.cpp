#include "InputReportReader.h"

#include "seam/FileObject.h"
#include "seam/HidHandleRules.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
      wake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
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
    std::lock_guard<std::mutex> state (lock);
    gone = true;
    changed.notify_all();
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
            hangUp();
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
            hangUp();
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
        hangUp();
        return false;
    }
}

void InputReportReader::deliver (std::vector<ReportFramer::Report>& reports)
{
    if (reports.empty())
        return;
    std::lock_guard<std::mutex> guard (lock);
    for (auto& report : reports)
    {
        if (! pending.empty())
        {
            const PendingRead read = pending.front();
            pending.pop_front();
            std::memcpy (read.buffer, report.data(), reportLength);
            seam::completeOverlapped (*read.record, seam::kStatusSuccess, reportLength);
            continue;
        }
        if (queued.size() == seam::kQueuedReportsPerHandle)
            queued.pop_front();
        queued.push_back (std::move (report));
    }
    changed.notify_all();
}

void InputReportReader::hangUp()
{
    std::lock_guard<std::mutex> guard (lock);
    gone = true;
    for (const PendingRead& read : pending)
        seam::completeOverlapped (*read.record, seam::kStatusDeviceNotConnected, 0);
    pending.clear();
    queued.clear();
    changed.notify_all();
}

BOOL InputReportReader::read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED record, bool overlappedHandle)
{
    std::unique_lock<std::mutex> guard (lock);
    if (gone)
    {
        SetLastError (ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    if (buffer == nullptr || length < reportLength || reportLength == 0)
    {
        SetLastError (ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (overlappedHandle && record == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (! overlappedHandle)
    {
        changed.wait (guard, [&] { return ! queued.empty() || gone; });
        if (queued.empty())
        {
            SetLastError (ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
    }
    if (! queued.empty())
    {
        std::memcpy (buffer, queued.front().data(), reportLength);
        queued.pop_front();
        if (bytesRead != nullptr)
            *bytesRead = reportLength;
        if (record != nullptr)
            seam::completeOverlapped (*record, seam::kStatusSuccess, reportLength);
        return TRUE;
    }
    seam::startOverlapped (*record);
    pending.push_back ({ static_cast<unsigned char*> (buffer), record, GetCurrentThreadId() });
    if (bytesRead != nullptr)
        *bytesRead = 0;
    SetLastError (ERROR_IO_PENDING);
    return FALSE;
}

BOOL InputReportReader::cancel()
{
    std::lock_guard<std::mutex> guard (lock);
    const DWORD self = GetCurrentThreadId();
    for (auto it = pending.begin(); it != pending.end();)
    {
        if (it->thread != self)
        {
            ++it;
            continue;
        }
        seam::completeOverlapped (*it->record, seam::kStatusCancelled, 0);
        it = pending.erase (it);
    }
    return TRUE;
}

bool InputReportReader::disconnected() const
{
    std::lock_guard<std::mutex> guard (lock);
    return gone;
}
} // namespace host
