// The device's side of an emulated hidraw node: a thread on the master of
// the node's pty that cuts the byte stream the host writes into output
// reports, hands each to the device model, and writes the input reports the
// model answers with, as the node's reads return them (without the report ID
// of a device that has none). A model that takes no more reports stops the
// host's writes to the node.
#pragma once

#include "bench/Usb.h"

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace emulated::detail
{
class ModelLink
{
public:
    // Hears every output report before the model does, on the link's thread.
    using ReportListener = std::function<void (const bench::Report&)>;

    // Owns `master` from now on. `reportLength`: an output report as written
    // to the node, report ID first.
    ModelLink (int master, size_t reportLength, std::shared_ptr<bench::DeviceModel> model, ReportListener heard);
    // Stops the thread, drops the answers not yet due and closes the master:
    // the host's side of the node hangs up, as on unplugging.
    ~ModelLink();

    ModelLink (const ModelLink&) = delete;
    ModelLink& operator= (const ModelLink&) = delete;

    // The link's thread, on which the model is called.
    std::thread::id threadId() const;

private:
    class Sink;
    using Clock = std::chrono::steady_clock;

    void run();
    // False when no one holds the node open.
    bool readFromHost();
    void deliverDue();
    // The host's writes to the node wait from now on, until it hangs up.
    void stopHostWrites();
    void writeToHost (const unsigned char* report, size_t length);
    int millisecondsToNextDelivery() const;
    bool hostHoldsNode() const;
    bool waitForWake (int milliseconds);

    const int master;
    const int wake; // an eventfd, written once to stop the thread
    const size_t reportLength;
    const std::shared_ptr<bench::DeviceModel> model;
    const ReportListener heard;
    bench::Report assembling;
    std::multimap<Clock::time_point, bench::Report> later; // only the link's thread touches it
    std::thread thread; // last: starts once everything above is in place
};
} // namespace emulated::detail
