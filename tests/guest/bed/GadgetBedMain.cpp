// gadget-controller: the controller on the real kernel's USB stack, in the
// guest of the real-kernel lane. It plugs the bench's controller model in as
// a USB HID gadget on dummy_hcd, runs a program as its child, unplugs and
// plugs the controller again when told through a FIFO, and ends with the
// program's exit code; what the controller received is written as the bench
// writes it. It takes the emulated controller's command line (the test bed
// of tests/emulated), less the node's mode, which udev decides here, and
// one option of its own: --stops-reading-after N, from which output report
// on the gadget no longer reads its node.
//
// The program sees the machine as a Linux user's: no simulated PC
// (STANDIN_BENCH and STANDIN_DEVICES are taken out of its environment).
#include "gadget/GadgetController.h"

#include "BedOptions.h"
#include "ChildProgram.h"
#include "ControlFifo.h"
#include "ReceivedFiles.h"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace
{
constexpr int kBedFailure = 125; // the bed could not set up; the program did not run
constexpr const char* kStopsReading = "--stops-reading-after";
constexpr const char* kGadgetName = "vxm-q4";

int failed (const std::string& why)
{
    std::cerr << "gadget-controller: " << why << "\n";
    return kBedFailure;
}

class Bed
{
public:
    Bed (const testbed::BedOptions& o, int readsBeforeStop, const sigset_t& originalMask)
        : options (o), model (std::make_shared<bench::ControllerModel> (o.revision)),
          files (o.folder + "/received/" + std::to_string (o.port)),
          controller (kGadgetName, emulated::controllerProfile (o.revision), model), mask (originalMask)
    {
        model->setLatency (o.latency);
        if (o.busyPolls)
            model->setBusyPolls (*o.busyPolls);
        model->setRefusesIncompleteUpdate (! o.trustsUpdater);
        for (const auto& [where, fault] : o.faults)
            model->setFault (where, fault);
        if (readsBeforeStop >= 0)
            controller.setStopsReadingAfter (readsBeforeStop, [this] { note ("stopped reading its node"); });
        model->setRecordListener ([this] (const bench::ExchangeRecord& record) { heard (record); });
    }

    ~Bed() { model->setRecordListener (nullptr); }

    int run()
    {
        std::string why;
        if (! files.isOpen())
            return failed ("cannot write into " + files.folder);
        if (! plug (options.port, why))
            return failed (why);
        std::unique_ptr<testbed::ControlFifo> control;
        if (! options.control.empty())
        {
            control = std::make_unique<testbed::ControlFifo> (options.control);
            if (control->fd() < 0)
                return failed ("cannot open the FIFO " + options.control);
        }
        ::unsetenv ("STANDIN_BENCH");
        ::unsetenv ("STANDIN_DEVICES");
        testbed::ChildProgram program (options.program, mask);
        if (! program.started())
            return failed (program.failure());
        const int exitCode = serve (program, control.get());
        // The program has ended; the controller stays as it was, to be read.
        model->setRecordListener (nullptr);
        files.writeState (*model, controller.isPlugged());
        return exitCode;
    }

private:
    int serve (testbed::ChildProgram& program, testbed::ControlFifo* control)
    {
        sigset_t watched;
        sigemptyset (&watched);
        for (const int s : { SIGCHLD, SIGTERM, SIGINT, SIGHUP })
            sigaddset (&watched, s);
        const int signals = ::signalfd (-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
        int exitCode = 0;
        while (! program.ended (exitCode))
        {
            pollfd fds[] = { { signals, POLLIN, 0 }, { control != nullptr ? control->fd() : -1, POLLIN, 0 } };
            ::poll (fds, 2, -1);
            signalfd_siginfo info {};
            while (::read (signals, &info, sizeof info) == ssize_t (sizeof info))
                if (info.ssi_signo != SIGCHLD)
                    program.askToEnd(); // and wait for it, as it ends
            if (control != nullptr)
                for (const auto& line : control->takeLines())
                    command (line);
        }
        ::close (signals);
        return exitCode;
    }

    void command (const std::string& line)
    {
        std::string why;
        if (line == "unplug")
        {
            if (! controller.unplug (&why))
                std::cerr << "gadget-controller: unplug: " << (why.empty() ? "not plugged" : why) << "\n";
            return;
        }
        if (line == "plug" || line.rfind ("plug ", 0) == 0)
        {
            const int port = line == "plug" ? controller.port() : std::atoi (line.c_str() + 5);
            // Plugged again it shows the revision it has now, an installed update's.
            controller.setRevision (model->revision());
            if (! plug (port, why))
                std::cerr << "gadget-controller: " << line << ": " << why << "\n";
            return;
        }
        std::cerr << "gadget-controller: unknown command '" << line << "'\n";
    }

    bool plug (int port, std::string& why)
    {
        if (! controller.plug (port, &why))
            return false;
        note ("plugged into port " + std::to_string (port) + " with revision " + std::to_string (model->revision()));
        return true;
    }

    void note (const std::string& text)
    {
        bench::ExchangeRecord record;
        record.at = model->sinceMade();
        record.exchange = model->exchangeCount() - 1;
        record.note = text;
        files.append (record);
    }

    void heard (const bench::ExchangeRecord& record)
    {
        files.append (record);
        if (record.direction != bench::ExchangeRecord::FromController)
            files.writeState (*model, controller.isPlugged());
    }

    const testbed::BedOptions& options;
    const std::shared_ptr<bench::ControllerModel> model;
    testbed::ReceivedFiles files;
    gadget::GadgetController controller; // unplugged before the files go
    const sigset_t mask;
};

// Takes --stops-reading-after N out of the arguments before the program's own.
bool takeStopsReading (std::vector<std::string>& arguments, int& reads, std::string& error)
{
    for (size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i)
    {
        if (arguments[i] != kStopsReading)
            continue;
        const std::string text = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars (text.data(), end, reads);
        if (text.empty() || failure != std::errc() || stop != end || reads < 1)
        {
            error = std::string (kStopsReading) + ": a count of reports from 1 is missing";
            return false;
        }
        arguments.erase (arguments.begin() + long (i), arguments.begin() + long (i) + 2);
        return true;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    std::string why;
    int readsBeforeStop = -1;
    if (! takeStopsReading (arguments, readsBeforeStop, why))
        return failed (why);
    const auto options = testbed::parseBedOptions (arguments, why);
    if (! options)
    {
        std::cerr << "gadget-controller: " << why << "\n"
                  << "usage: gadget-controller [" << kStopsReading << " N] and the options of\n"
                  << testbed::bedUsage();
        return kBedFailure;
    }
    if (options->nodeMode)
        return failed ("--node-mode: udev gives a real node its mode");
    // Blocked before any thread starts, so that every thread leaves them to
    // the signal descriptor; the program gets them back unblocked.
    sigset_t blocked, original;
    sigemptyset (&blocked);
    for (const int s : { SIGCHLD, SIGTERM, SIGINT, SIGHUP })
        sigaddset (&blocked, s);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &original);
    Bed bed (*options, readsBeforeStop, original);
    return bed.run();
}
