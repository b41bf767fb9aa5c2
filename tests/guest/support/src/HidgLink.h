// The device's side of a USB HID gadget: a thread on the gadget's /dev/hidgN
// that takes each output report the host sent (one whole report per read,
// without the report ID of a device that has none), hands it to the device
// model with report ID 0 in front, as the bench's models take it, and writes
// the input reports the model answers with, without their report ID.
//
// From a given report on it can stop reading: the kernel's f_hid then keeps
// the few reports it has buffers for and NAKs the OUT endpoint, so that the
// host's writes go unanswered, as with a controller that stopped taking them.
#pragma once

#include "bench/Usb.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace gadget::detail
{
class HidgLink
{
public:
    // Hears every output report before the model does, on the link's thread.
    using ReportListener = std::function<void (const bench::Report&)>;
    // Told once, on the link's thread, when it stops reading.
    using StopListener = std::function<void()>;

    // Owns `hidg` (opened non-blocking) from now on. `reportLength`: an
    // output report as the model takes it, report ID first. `readsBeforeStop`
    // < 0: it never stops reading.
    HidgLink (int hidg, size_t reportLength, std::shared_ptr<bench::DeviceModel> model, ReportListener heard,
              int readsBeforeStop, StopListener stopped);
    // Stops the thread, drops the answers not yet due and closes the node,
    // which must happen before the gadget is unbound.
    ~HidgLink();

    HidgLink (const HidgLink&) = delete;
    HidgLink& operator= (const HidgLink&) = delete;

private:
    class Sink;
    using Clock = std::chrono::steady_clock;

    void run();
    void readFromHost();
    void deliverDue();
    void writeToHost (const unsigned char* report, size_t length);
    int millisecondsToNextDelivery() const;

    const int hidg;
    const int wake; // an eventfd, written once to stop the thread
    const size_t reportLength;
    const std::shared_ptr<bench::DeviceModel> model;
    const ReportListener heard;
    const StopListener stopped;
    int readsLeft; // < 0: no end; only the link's thread touches it
    std::multimap<Clock::time_point, bench::Report> later; // only the link's thread touches it
    std::thread thread; // last: starts once everything above is in place
};
} // namespace gadget::detail
