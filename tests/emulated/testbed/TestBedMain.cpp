// emulated-controller: plugs the emulated controller (the bench's controller
// model behind an emulated hidraw node) into an emulated machine, runs a
// program on that machine as its child, unplugs and plugs the controller
// again when told through a FIFO, and ends with the program's exit code.
// What the controller received is written as the bench writes it.
//
// The program sees the machine as a Linux user's: no simulated PC
// (STANDIN_BENCH and STANDIN_DEVICES are taken out of its environment), the
// host's devices, which the preload makes the emulated ones.
#include "BedOptions.h"
#include "ChildProgram.h"
#include "ControlFifo.h"
#include "ReceivedFiles.h"

#include "emulated/EmulatedController.h"
#include "emulated/TestBed.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace
{
constexpr int kBedFailure = 125; // the test bed could not set up; the program did not run

int failed (const std::string& why)
{
    std::cerr << "emulated-controller: " << why << "\n";
    return kBedFailure;
}

class Bed
{
public:
    Bed (const testbed::BedOptions& o, const sigset_t& originalMask)
        : options (o), model (std::make_shared<bench::ControllerModel> (o.revision)),
          files (o.folder + "/received/" + std::to_string (o.port)),
          controller (machine, emulated::controllerProfile (o.revision), model), mask (originalMask)
    {
        model->setLatency (o.latency);
        if (o.busyPolls)
            model->setBusyPolls (*o.busyPolls);
        model->setRefusesIncompleteUpdate (! o.trustsUpdater);
        for (const auto& [where, fault] : o.faults)
            model->setFault (where, fault);
        if (o.nodeMode)
            controller.setNodeMode (*o.nodeMode);
        model->setRecordListener ([this] (const bench::ExchangeRecord& record) { heard (record); });
    }

    ~Bed() { model->setRecordListener (nullptr); }

    int run()
    {
        std::string why;
        if (! emulated::TestBed::underWrapper())
            return failed ("run me under umockdev-wrapper");
        if (! machine.ready (why))
            return failed (why);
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
            if (! controller.unplug())
                std::cerr << "emulated-controller: unplug: not plugged\n";
            return;
        }
        if (line == "plug" || line.rfind ("plug ", 0) == 0)
        {
            const int port = line == "plug" ? controller.port() : std::atoi (line.c_str() + 5);
            // Plugged again it shows the revision it has now, an installed update's.
            controller.setRevision (model->revision());
            if (! plug (port, why))
                std::cerr << "emulated-controller: " << line << ": " << why << "\n";
            return;
        }
        std::cerr << "emulated-controller: unknown command '" << line << "'\n";
    }

    bool plug (int port, std::string& why)
    {
        if (! controller.plug (port, &why))
            return false;
        bench::ExchangeRecord plugged;
        plugged.at = model->sinceMade();
        plugged.exchange = model->exchangeCount() - 1;
        plugged.note = "plugged into port " + std::to_string (port) + " with revision " + std::to_string (model->revision());
        files.append (plugged);
        return true;
    }

    void heard (const bench::ExchangeRecord& record)
    {
        files.append (record);
        if (record.direction != bench::ExchangeRecord::FromController)
            files.writeState (*model, controller.isPlugged());
    }

    const testbed::BedOptions& options;
    emulated::TestBed machine;
    const std::shared_ptr<bench::ControllerModel> model;
    testbed::ReceivedFiles files;
    emulated::EmulatedController controller; // unplugged before the files and the machine go
    const sigset_t mask;
};
} // namespace

int main (int argc, char** argv)
{
    std::string why;
    const auto options = testbed::parseBedOptions (std::vector<std::string> (argv + 1, argv + argc), why);
    if (! options)
    {
        std::cerr << "emulated-controller: " << why << "\n" << testbed::bedUsage();
        return kBedFailure;
    }
    // Blocked before any thread starts, so that every thread leaves them to
    // the signal descriptor; the program gets them back unblocked.
    sigset_t blocked, original;
    sigemptyset (&blocked);
    for (const int s : { SIGCHLD, SIGTERM, SIGINT, SIGHUP })
        sigaddset (&blocked, s);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &original);
    Bed bed (*options, original);
    return bed.run();
}
