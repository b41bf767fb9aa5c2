// The full-speed bus's frame arithmetic and its state.
#include "bench/FrameBus.h"

#include <algorithm>

namespace bench
{
int64_t frameOf (BusTime epoch, BusTime t)
{
    const auto since = std::chrono::duration_cast<std::chrono::microseconds> (t - epoch);
    // Rounds down also before the epoch.
    const int64_t whole = since.count() / kFrameLength.count();
    return since.count() < 0 && since.count() % kFrameLength.count() != 0 ? whole - 1 : whole;
}

BusTime frameStart (BusTime epoch, int64_t frame) { return epoch + frame * kFrameLength; }

FrameSlots slotsFor (BusTime epoch, BusTime written, std::chrono::microseconds processing,
                     std::optional<int64_t> lastLeft, std::optional<int64_t> lastArrived)
{
    FrameSlots slots;
    slots.leaves = frameOf (epoch, written) + 1;
    if (lastLeft)
        slots.leaves = std::max (slots.leaves, *lastLeft + 1);
    const BusTime ready = frameStart (epoch, slots.leaves) + std::max (processing, std::chrono::microseconds (0));
    // The first boundary at or after `ready`, and not the one it left at.
    int64_t arrives = frameOf (epoch, ready);
    if (frameStart (epoch, arrives) < ready)
        ++arrives;
    slots.arrives = std::max (arrives, slots.leaves + 1);
    if (lastArrived)
        slots.arrives = std::max (slots.arrives, *lastArrived + 1);
    return slots;
}

int framesPerExchange (std::chrono::microseconds processing)
{
    // Written just after the answer arrives: it leaves at the next boundary.
    const BusTime epoch {};
    const FrameSlots first = slotsFor (epoch, epoch, processing, std::nullopt, std::nullopt);
    return int (first.arrives - first.leaves) + 1;
}

FrameBus::FrameBus (BusTime epoch, Clock clock) : start (epoch), now (std::move (clock)) {}

int64_t FrameBus::carryOut (bool timed)
{
    const BusTime written = now();
    const FrameSlots slots = slotsFor (start, written, {}, lastLeft, lastArrived);
    if (timed && answeredLast && lastArrived)
    {
        // Written in the frame its answer arrived in, it would leave at the next boundary.
        const int64_t lost = slots.leaves - (*lastArrived + 1);
        if (lost > 0)
        {
            ++carried.lateTurnarounds;
            carried.framesLost += long (lost);
        }
    }
    lastLeft = slots.leaves;
    answeredLast = false;
    ++carried.reports;
    return slots.leaves;
}

BusTime FrameBus::carryIn (int64_t left, std::chrono::microseconds processing)
{
    const FrameSlots slots = slotsFor (start, frameStart (start, left - 1), processing, left - 1, lastArrived);
    lastArrived = slots.arrives;
    answeredLast = true;
    ++carried.answers;
    return frameStart (start, slots.arrives);
}
} // namespace bench
