#include "BedRun.h"

#include "ChildProgram.h"
#include "ControlFifo.h"

#include <cstdlib>
#include <iostream>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace testbed
{
namespace
{
constexpr int kServedSignals[] = { SIGCHLD, SIGTERM, SIGINT, SIGHUP };

sigset_t servedSignals()
{
    sigset_t set;
    sigemptyset (&set);
    for (const int s : kServedSignals)
        sigaddset (&set, s);
    return set;
}
} // namespace

std::shared_ptr<bench::ControllerModel> modelFor (const BedOptions& o)
{
    auto model = std::make_shared<bench::ControllerModel> (o.revision);
    model->setLatency (o.latency);
    if (o.busyPolls)
        model->setBusyPolls (*o.busyPolls);
    model->setRefusesIncompleteUpdate (! o.trustsUpdater);
    for (const auto& [where, fault] : o.faults)
        model->setFault (where, fault);
    return model;
}

sigset_t blockBedSignals()
{
    const sigset_t blocked = servedSignals();
    sigset_t original;
    ::pthread_sigmask (SIG_BLOCK, &blocked, &original);
    return original;
}

BedRun::BedRun (std::string bedName, const BedOptions& o, std::shared_ptr<bench::ControllerModel> m,
                const sigset_t& programMask)
    : name (std::move (bedName)), options (o), model (std::move (m)),
      files (o.folder + "/received/" + std::to_string (o.port)), mask (programMask)
{
}

int BedRun::run (BedController& bedController)
{
    // The records reach the files while this runs, and not once the
    // controller may be gone.
    struct Listening
    {
        BedRun& bed;
        explicit Listening (BedRun& b, BedController& c) : bed (b)
        {
            bed.controller = &c;
            bed.model->setRecordListener ([self = &b] (const bench::ExchangeRecord& record) { self->heard (record); });
        }
        ~Listening()
        {
            bed.model->setRecordListener (nullptr);
            bed.controller = nullptr;
        }
    } listening (*this, bedController);

    std::string why;
    if (! files.isOpen())
        return failed ("cannot write into " + files.folder);
    if (! plug (options.port, why))
        return failed (why);
    std::unique_ptr<ControlFifo> control;
    if (! options.control.empty())
    {
        control = std::make_unique<ControlFifo> (options.control);
        if (control->fd() < 0)
            return failed ("cannot open the FIFO " + options.control);
    }
    ::unsetenv ("STANDIN_BENCH");
    ::unsetenv ("STANDIN_DEVICES");
    ChildProgram program (options.program, mask);
    if (! program.started())
        return failed (program.failure());
    const int exitCode = serve (program, control.get());
    // The program has ended; the controller stays as it was, to be read.
    model->setRecordListener (nullptr);
    files.writeState (*model, bedController.isPlugged());
    return exitCode;
}

void BedRun::note (const std::string& text)
{
    bench::ExchangeRecord record;
    record.at = model->sinceMade();
    record.exchange = model->exchangeCount() - 1;
    record.note = text;
    files.append (record);
}

int BedRun::failed (const std::string& why) const
{
    std::cerr << name << ": " << why << "\n";
    return kBedFailure;
}

int BedRun::serve (ChildProgram& program, ControlFifo* control)
{
    const sigset_t watched = servedSignals();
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

void BedRun::command (const std::string& line)
{
    std::string why;
    if (line == "unplug")
    {
        if (! controller->unplug (why))
            std::cerr << name << ": unplug: " << (why.empty() ? "not plugged" : why) << "\n";
        return;
    }
    if (line == "plug" || line.rfind ("plug ", 0) == 0)
    {
        const int port = line == "plug" ? controller->port() : std::atoi (line.c_str() + 5);
        // Plugged again it shows the revision it has now, an installed update's.
        controller->setRevision (model->revision());
        if (! plug (port, why))
            std::cerr << name << ": " << line << ": " << why << "\n";
        return;
    }
    std::cerr << name << ": unknown command '" << line << "'\n";
}

bool BedRun::plug (int port, std::string& why)
{
    if (! controller->plug (port, why))
        return false;
    note ("plugged into port " + std::to_string (port) + " with revision " + std::to_string (model->revision()));
    return true;
}

void BedRun::heard (const bench::ExchangeRecord& record)
{
    files.append (record);
    if (record.direction != bench::ExchangeRecord::FromController)
        files.writeState (*model, controller->isPlugged());
}
} // namespace testbed
