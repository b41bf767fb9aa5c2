// A device model whose answers show what it was sent: every output report
// is answered with the complement of its data bytes behind report ID 0, at
// once or after a delay.
#pragma once

#include "bench/Usb.h"

#include <atomic>
#include <chrono>

namespace emulated
{
class MirrorModel final : public bench::DeviceModel
{
public:
    void onOutputReport (const unsigned char* report, size_t length, bench::InputSink& sink) override;

    void setDelay (std::chrono::milliseconds delay) { delayMs = int (delay.count()); }

    // The answer to `written` (report ID first), without its report ID, as
    // a node without report IDs gives it.
    static bench::Report answerTo (const bench::Report& written);

private:
    std::atomic<int> delayMs { 0 };
};
} // namespace emulated
