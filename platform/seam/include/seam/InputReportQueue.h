// The input side of one open HID handle, whichever source feeds it: the
// reports the class driver keeps for the handle (up to its queue's length,
// the oldest going first), the overlapped ReadFiles waiting for one, and
// CancelIo and the device's leaving completing them. Every member may be
// called from any thread; the queue holds its own lock, which is taken
// after any lock of the source's, never before.
#pragma once

#include "standin/files.h"
#include "standin/kernel.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace seam
{
class InputReportQueue
{
public:
    using Report = std::vector<unsigned char>;

    // `reportLength` is the interface's InputReportByteLength.
    explicit InputReportQueue (DWORD reportLength);
    InputReportQueue (const InputReportQueue&) = delete;
    InputReportQueue& operator= (const InputReportQueue&) = delete;

    // ReadFile on the handle: `overlappedHandle` says how the handle was
    // opened. A read on a handle opened without overlapping waits for a report.
    BOOL read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED record, bool overlappedHandle);
    // CancelIo: the calling thread's pending reads complete cancelled.
    BOOL cancel();

    // A report of `reportLength` bytes came in: to the oldest pending read, or kept.
    void deliver (Report report);
    // The device is gone: pending reads fail, kept reports are dropped, and
    // every later read fails.
    void hangUp();
    // Nothing feeds the handle any more: later reads fail as after the
    // device's leaving; reads already pending stay so.
    void refuseReads();

    bool disconnected() const;
    // Overlapped reads started and not yet completed.
    size_t pendingReads() const;

private:
    struct PendingRead
    {
        unsigned char* buffer;
        OVERLAPPED* record;
        DWORD thread;
    };

    const DWORD reportLength;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Report> queued;
    std::deque<PendingRead> pending;
    bool gone = false;
};
} // namespace seam
