#include "seam/InputReportQueue.h"

#include "seam/FileObject.h"
#include "seam/HidHandleRules.h"

#include <cstring>
#include <utility>

namespace seam
{
InputReportQueue::InputReportQueue (DWORD length) : reportLength (length) {}

BOOL InputReportQueue::read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED record, bool overlappedHandle)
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
            completeOverlapped (*record, kStatusSuccess, reportLength);
        return TRUE;
    }
    startOverlapped (*record);
    pending.push_back ({ static_cast<unsigned char*> (buffer), record, GetCurrentThreadId() });
    if (bytesRead != nullptr)
        *bytesRead = 0;
    SetLastError (ERROR_IO_PENDING);
    return FALSE;
}

BOOL InputReportQueue::cancel()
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
        completeOverlapped (*it->record, kStatusCancelled, 0);
        it = pending.erase (it);
    }
    return TRUE;
}

void InputReportQueue::deliver (Report report)
{
    std::lock_guard<std::mutex> guard (lock);
    if (! pending.empty())
    {
        const PendingRead read = pending.front();
        pending.pop_front();
        std::memcpy (read.buffer, report.data(), reportLength);
        completeOverlapped (*read.record, kStatusSuccess, reportLength);
        return;
    }
    if (queued.size() == kQueuedReportsPerHandle)
        queued.pop_front();
    queued.push_back (std::move (report));
    changed.notify_all();
}

void InputReportQueue::hangUp()
{
    std::lock_guard<std::mutex> guard (lock);
    gone = true;
    for (const PendingRead& read : pending)
        completeOverlapped (*read.record, kStatusDeviceNotConnected, 0);
    pending.clear();
    queued.clear();
    changed.notify_all();
}

void InputReportQueue::refuseReads()
{
    std::lock_guard<std::mutex> guard (lock);
    gone = true;
    changed.notify_all();
}

bool InputReportQueue::disconnected() const
{
    std::lock_guard<std::mutex> guard (lock);
    return gone;
}

size_t InputReportQueue::pendingReads() const
{
    std::lock_guard<std::mutex> guard (lock);
    return pending.size();
}
} // namespace seam
