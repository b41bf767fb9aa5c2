// The input side of one read handle on a hidraw node: a thread that waits
// on the node and hands each whole report to the handle's input report
// queue, and fails every read once the node hangs up.
#pragma once

#include "ReportFramer.h"
#include "ThreadsAtUnload.h"
#include "UniqueFd.h"

#include "seam/InputReportQueue.h"

#include "standin/kernel.h"

#include <mutex>
#include <thread>

namespace host
{
class InputReportReader final : public StoppableThread
{
public:
    // Reads `node` (opened non-blocking, owned by the caller, open until
    // this reader is gone). False from started() when no thread could start.
    InputReportReader (int node, const ReportLayout& layout, Framing framing);
    ~InputReportReader() override;
    InputReportReader (const InputReportReader&) = delete;
    InputReportReader& operator= (const InputReportReader&) = delete;

    bool started() const { return thread.joinable(); }

    // ReadFile on the handle: `overlappedHandle` says how the handle was opened.
    BOOL read (LPVOID buffer, DWORD length, LPDWORD bytesRead, LPOVERLAPPED record, bool overlappedHandle);
    // CancelIo: the calling thread's pending reads complete cancelled.
    BOOL cancel();
    // Whether the node has hung up.
    bool disconnected() const;

    void stopThread() override;

private:
    void run();
    // Each returns false when the node has hung up.
    bool drainNode (std::vector<unsigned char>& chunk, std::vector<ReportFramer::Report>& reports);
    void deliver (std::vector<ReportFramer::Report>& reports);

    const int node;
    const DWORD reportLength; // InputReportByteLength
    ReportFramer framer;      // the reader thread's alone
    UniqueFd wake;            // an eventfd: written to stop the thread

    seam::InputReportQueue queue;

    std::mutex joining;
    std::thread thread; // last: it starts once everything it uses is there
};
} // namespace host
