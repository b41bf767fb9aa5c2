// What every controller bed does around its controller (the emulated node's
// of tests/emulated, the USB gadget's of tests/guest): the controller model
// set up from the command line, its records written as the bench writes
// them, and the program run as the bed's child, with the control FIFO's
// commands and the system's signals served until it ends.
#pragma once

#include "BedOptions.h"

#include "bench/ControllerModel.h"
#include "bench/ReceivedFolder.h"

#include <memory>
#include <signal.h>
#include <string>

namespace testbed
{
// The bed could not set up; the program did not run.
inline constexpr int kBedFailure = 125;

// A controller a bed plugs in and takes out again.
class BedController
{
public:
    virtual ~BedController() = default;
    virtual bool plug (int port, std::string& why) = 0;
    virtual bool unplug (std::string& why) = 0;
    virtual int port() const = 0;
    virtual bool isPlugged() const = 0;
    // What it shows when plugged in next.
    virtual void setRevision (int revision) = 0;
};

// The model the options describe.
std::shared_ptr<bench::ControllerModel> modelFor (const BedOptions& options);

// Blocks the signals the bed serves; called before any thread starts, so
// that every thread leaves them to the bed. Returns the mask the program
// is started with.
sigset_t blockBedSignals();

class BedRun
{
public:
    // `name` starts the bed's messages on standard error.
    BedRun (std::string name, const BedOptions& options, std::shared_ptr<bench::ControllerModel> model,
            const sigset_t& programMask);

    BedRun (const BedRun&) = delete;
    BedRun& operator= (const BedRun&) = delete;

    // Plugs the controller into the options' port, runs the program and
    // serves it until it ends. Its exit code, or kBedFailure when the bed
    // could not set up. The model's records reach the files only meanwhile.
    int run (BedController& controller);

    // A record of the bed's own in the exchange log.
    void note (const std::string& text);
    // Says why on standard error; kBedFailure.
    int failed (const std::string& why) const;

private:
    int serve (class ChildProgram& program, class ControlFifo* control);
    void command (const std::string& line);
    bool plug (int port, std::string& why);
    void heard (const bench::ExchangeRecord& record);

    const std::string name;
    const BedOptions& options;
    const std::shared_ptr<bench::ControllerModel> model;
    bench::ReceivedFolder files;
    const sigset_t mask;
    BedController* controller = nullptr; // while run() runs
};
} // namespace testbed
