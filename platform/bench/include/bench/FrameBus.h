// A USB full-speed bus between the host and a device model: time runs in
// frames of 1 ms, and each direction carries at most one report per frame.
// An output report written during a frame leaves at the boundary that ends
// it; the device has it then, takes its processing time, and its answer
// reaches the host at the first boundary after the answer is ready, never in
// the frame the output report left in.
//
// Frames are counted from an epoch of the owner's choosing, so that a log on
// the same clock shows every arrival on a whole millisecond.
#pragma once

#include "bench/Usb.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace bench
{
using BusClock = std::chrono::steady_clock;
using BusTime = BusClock::time_point;

inline constexpr std::chrono::microseconds kFrameLength { 1000 }; // a full-speed frame

// Frame numbers from the epoch: frame n runs from n to n + 1 frame lengths.
BENCH_API int64_t frameOf (BusTime epoch, BusTime t);
BENCH_API BusTime frameStart (BusTime epoch, int64_t frame);

// Where one exchange falls on the bus, as frame boundaries from the epoch.
struct FrameSlots
{
    int64_t leaves = 0;  // boundary at which the output report reaches the device
    int64_t arrives = 0; // boundary at which the answer reaches the host
};

// The frame arithmetic alone. `written` is when the host wrote the report;
// `processing` the device's time from having it to answering; the last
// boundaries used in each direction, if any, keep one report per direction
// per frame.
BENCH_API FrameSlots slotsFor (BusTime epoch, BusTime written, std::chrono::microseconds processing,
                     std::optional<int64_t> lastLeft, std::optional<int64_t> lastArrived);

// Frames from one output report leaving to the next, for a host that writes
// its next report in the frame its answer arrived in.
BENCH_API int framesPerExchange (std::chrono::microseconds processing);

// What the bus has carried.
struct FrameBusCounts
{
    long reports = 0;         // output reports carried
    long answers = 0;         // answers carried
    long lateTurnarounds = 0; // reports written a frame or more after the answer before them arrived
    long framesLost = 0;      // the frames those late reports lost, in all
};

// The bus's state: the last frames used and the counts. No lock of its own;
// its owner keeps it under its lock.
class BENCH_API FrameBus
{
public:
    using Clock = std::function<BusTime()>;

    explicit FrameBus (BusTime epoch, Clock clock = &BusClock::now);

    // An output report written now; the boundary at which the device has it.
    // `timed`: whether a host that was slow to write it lost frames (false
    // for a report the host waits for on purpose, such as after a pause).
    int64_t carryOut (bool timed);
    // The answer to the report that left at `left`, ready `processing`
    // after that; when it reaches the host.
    BusTime carryIn (int64_t left, std::chrono::microseconds processing);

    BusTime epoch() const { return start; }
    FrameBusCounts counts() const { return carried; }

private:
    const BusTime start;
    const Clock now;
    std::optional<int64_t> lastLeft;
    std::optional<int64_t> lastArrived;
    bool answeredLast = false; // the last report that left has had its answer
    FrameBusCounts carried;
};
} // namespace bench
