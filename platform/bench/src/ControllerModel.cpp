// The controller model: its settings, its faults, its lock and its plugging,
// around the parts that do the work. The protocol itself is ProtocolSession,
// the faults' matching and effects FaultPlan, the log ExchangeLog, the
// threads that unplug and plug it again Departures, and the machine it is
// plugged into a DeviceHost.
#include "bench/ControllerModel.h"

#include "Departures.h"
#include "DeviceHost.h"
#include "ExchangeLog.h"
#include "FaultPlan.h"
#include "ProtocolSession.h"

#include <algorithm>

namespace bench
{
using detail::ProtocolSession;

struct ControllerModel::Answer
{
    bool send = false;
    Report report;
    std::optional<Fault> leaving; // an unplug fault: the model leaves the machine after this report
    ExchangeKind kind = ExchangeKind::Unknown;
};

ControllerModel::ControllerModel (int revision)
    : currentRevision (revision),
      faults (std::make_unique<detail::FaultPlan>()),
      session (std::make_unique<ProtocolSession>()),
      exchangeLog (std::make_unique<detail::ExchangeLog>()),
      departures (std::make_unique<detail::Departures>())
{
}

ControllerModel::~ControllerModel() = default;

template <typename Step>
auto ControllerModel::underLock (Step step) const
{
    std::lock_guard<std::mutex> guard (lock);
    return step();
}

void ControllerModel::setLatency (std::chrono::milliseconds latency)
{
    underLock ([&] { answerLatency = std::max (latency, std::chrono::milliseconds (0)); });
}

void ControllerModel::setFullSpeedBus (bool onBus)
{
    underLock ([&]
    {
        if (! onBus)
            bus.reset();
        else if (! bus)
            bus = std::make_unique<FrameBus> (exchangeLog->startedAt());
    });
}

FrameBusCounts ControllerModel::busCounts() const
{
    return underLock ([&] { return bus ? bus->counts() : FrameBusCounts {}; });
}

void ControllerModel::setBusyPolls (int polls)
{
    underLock ([&] { busyPolls = polls; });
}

void ControllerModel::setFault (const ExchangePoint& where, Fault fault)
{
    underLock ([&] { faults->add (where, fault); });
}

void ControllerModel::setRefusesIncompleteUpdate (bool refuses)
{
    underLock ([&] { refusesIncomplete = refuses; });
}

void ControllerModel::clearFaults()
{
    underLock ([&]
    {
        faults->clear();
        stalled = false;
    });
}

int ControllerModel::revision() const { return underLock ([&] { return currentRevision; }); }

bool ControllerModel::isPlugged() const { return underLock ([&] { return plugged; }); }

int ControllerModel::port() const { return underLock ([&] { return pluggedPort; }); }

int ControllerModel::exchangeCount() const { return underLock ([&] { return exchanges; }); }

std::optional<AnnouncedUpdate> ControllerModel::announced() const
{
    return underLock ([&] { return session->announced(); });
}

std::vector<unsigned char> ControllerModel::sectionImage (int section) const
{
    return underLock ([&] { return session->sectionImage (section); });
}

bool ControllerModel::sectionComplete (int section) const
{
    return underLock ([&] { return session->sectionComplete (section); });
}

bool ControllerModel::installed() const { return underLock ([&] { return session->installed(); }); }

int ControllerModel::installCount() const { return underLock ([&] { return installs; }); }

bool ControllerModel::waitUntilSettled (std::chrono::milliseconds limit) const
{
    return departures->waitUntilSettled (limit);
}

std::chrono::microseconds ControllerModel::sinceMade() const { return exchangeLog->sinceStart(); }

std::vector<ExchangeRecord> ControllerModel::log() const
{
    return underLock ([&] { return exchangeLog->records(); });
}

void ControllerModel::setKeepsLog (bool keeps)
{
    underLock ([&] { exchangeLog->setKeepsRecords (keeps); });
}

std::vector<std::string> ControllerModel::violations() const
{
    return underLock ([&] { return exchangeLog->violations(); });
}

std::string ControllerModel::logText() const
{
    std::string text;
    for (const auto& r : log())
        text += logLine (r) + '\n';
    return text;
}

void ControllerModel::setRecordListener (RecordListener newListener)
{
    {
        std::lock_guard<std::mutex> telling (listenerLock);
        std::lock_guard<std::mutex> guard (lock);
        exchangeLog->setListener (std::move (newListener));
    }
    tellListener();
}

void ControllerModel::tellListener()
{
    std::lock_guard<std::mutex> telling (listenerLock);
    std::vector<ExchangeRecord> fresh;
    RecordListener hearer;
    {
        std::lock_guard<std::mutex> guard (lock);
        hearer = exchangeLog->takeUnheard (fresh);
    }
    if (! hearer)
        return;
    for (const auto& r : fresh)
        hearer (r);
}

void ControllerModel::record (ExchangeRecord::Direction direction, int exchange, Report bytes, std::string note)
{
    exchangeLog->add (direction, exchange, std::move (bytes), std::move (note));
}

ControllerModel::Answer ControllerModel::takeReport (const unsigned char* report, size_t length, int number,
                                                     std::string& note)
{
    // Where the report falls, for the faults: known before the model takes it.
    const detail::Exchange exchange = session->locate (report, length);
    const Fault* fault = exchange.readable ? faults->match (number, exchange) : nullptr;
    detail::Reply reply = session->take (exchange, report, length, detail::passesOver (fault, exchange), busyPolls);
    for (const auto& what : reply.violations)
        exchangeLog->addViolation (number, what);
    if (! exchange.readable)
    {
        note = "not taken";
        return {};
    }

    Answer a;
    a.kind = exchange.kind;
    note = describe (exchange);
    if (fault != nullptr)
    {
        const auto effect = detail::applyFault (*fault, exchange.kind, reply, note);
        if (! effect.harmless)
            session->spoil (exchange);
        a.leaving = effect.leaving;
    }

    switch (session->finish (reply, refusesIncomplete))
    {
        case ProtocolSession::Finish::NotFinishing: break;
        case ProtocolSession::Finish::Installed:
            currentRevision = session->announced()->version;
            ++installs;
            record (ExchangeRecord::Event, number, {}, "installed revision " + std::to_string (currentRevision));
            break;
        case ProtocolSession::Finish::Refused:
            record (ExchangeRecord::Event, number, {}, "refused to finish: the update is not complete");
            break;
        case ProtocolSession::Finish::DoneIncomplete:
            record (ExchangeRecord::Event, number, {}, "done without installing: the update is not complete");
            break;
    }
    session->sent (reply);
    a.send = reply.send;
    a.report = std::move (reply.report);
    return a;
}

bool ControllerModel::takesReport (const unsigned char* report, size_t length)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // Where the report would fall: the number it would get, and its kind.
        const detail::Exchange exchange = session->locate (report, length);
        if (! stalled)
        {
            const Fault* fault = exchange.readable ? faults->match (exchanges, exchange) : nullptr;
            stalled = fault != nullptr && fault->kind == FaultKind::StopsTakingReports;
            if (! stalled)
                return true;
        }
        record (ExchangeRecord::ToController, exchanges, Report (report, report + length),
                (exchange.readable ? describe (exchange) : std::string ("unreadable")) + detail::kNotTakenNote);
    }
    tellListener();
    return false;
}

bool ControllerModel::takesNextReport()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (stalled)
            return false;
        const Fault* fault = faults->matchByNumber (exchanges);
        if (fault == nullptr || fault->kind != FaultKind::StopsTakingReports)
            return true;
        stalled = true;
        record (ExchangeRecord::Event, exchanges, {}, std::string ("the next report") + detail::kNotTakenNote);
    }
    tellListener();
    return false;
}

void ControllerModel::onOutputReport (const unsigned char* report, size_t length, InputSink& sink)
{
    Answer a;
    std::chrono::milliseconds latency {};
    std::optional<std::chrono::steady_clock::time_point> arrival; // on the bus
    {
        std::lock_guard<std::mutex> guard (lock);
        const int number = exchanges++;
        const size_t taken = exchangeLog->add (ExchangeRecord::ToController, number, Report (report, report + length), {});
        std::string note;
        a = takeReport (report, length, number, note);
        latency = answerLatency;
        if (bus)
        {
            // A finish poll follows the protocol's pause, not the answer before it.
            const int64_t left = bus->carryOut (a.kind != ExchangeKind::FinishPoll);
            if (a.send)
                arrival = bus->carryIn (left, latency);
        }
        exchangeLog->setNote (taken, note);
        if (a.send && arrival)
            exchangeLog->addAt (*arrival, ExchangeRecord::FromController, number, a.report,
                                "frame " + std::to_string (frameOf (bus->epoch(), *arrival)));
        else if (a.send)
            record (ExchangeRecord::FromController, number, a.report,
                    latency.count() > 0 ? "after " + std::to_string (latency.count()) + " ms" : std::string());
    }
    tellListener();
    if (a.leaving)
        leaveSoon (*a.leaving);
    if (! a.send)
        return;
    if (arrival)
        sink.deliverAt (*arrival, std::move (a.report));
    else if (latency.count() > 0)
        sink.deliverAfter (latency, std::move (a.report));
    else
        sink.deliver (a.report.data(), a.report.size());
}

void ControllerModel::onUnplugged()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        plugged = false;
        stalled = false; // its firmware starts again with its power
        record (ExchangeRecord::Event, exchanges - 1, {}, detail::kUnpluggedNote);
        session->unplugged();
    }
    tellListener();
}

void ControllerModel::leaveSoon (Fault fault)
{
    std::weak_ptr<ControllerModel> weak = weak_from_this();
    if (weak.expired())
        return;
    std::lock_guard<std::mutex> guard (lock);
    const int port = pluggedPort;
    const auto machine = host;
    // Holds the model only while it unplugs it: letting go of the model may
    // destroy it on the departure's thread, and drops a pending return.
    auto leave = [weak, port, machine]
    {
        auto self = weak.lock();
        return self && self->isPlugged() && self->port() == port && machine && machine->unplug (port);
    };
    auto comeBackLater = [weak, fault, port]
    {
        if (auto self = weak.lock())
            self->comeBack (fault, port);
    };
    std::optional<std::chrono::milliseconds> returnAfter;
    if (fault.kind != FaultKind::Unplug)
        returnAfter = fault.replugAfter;
    departures->begin (std::move (leave), returnAfter, std::move (comeBackLater));
}

void ControllerModel::comeBack (const Fault& fault, int port)
{
    std::shared_ptr<detail::DeviceHost> machine;
    {
        std::lock_guard<std::mutex> guard (lock);
        machine = host;
    }
    int target = port;
    if (fault.kind == FaultKind::ReplugElsewhere)
    {
        target = fault.replugPort;
        if (target == kNextFreePort)
        {
            const auto taken = machine->takenPorts();
            target = port + 1;
            while (std::find (taken.begin(), taken.end(), target) != taken.end())
                ++target;
        }
    }
    if (plugInto (machine, target, controllerProfile()))
        return;
    {
        std::lock_guard<std::mutex> guard (lock);
        record (ExchangeRecord::Event, exchanges - 1, {}, "could not plug into port " + std::to_string (target) + ": taken");
    }
    tellListener();
}

bool ControllerModel::plugInto (std::shared_ptr<detail::DeviceHost> machine, int port, DeviceProfile profile)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        profile.revision = currentRevision;
        profile.revisionText.clear();
        // Known before the first report can arrive.
        pluggedPort = port;
        plugged = true;
        host = machine;
    }
    profile.model = shared_from_this();
    const int pluggedRevision = profile.revision;
    const bool done = machine->plug (port, std::move (profile));
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! done)
        {
            plugged = false;
            return false;
        }
        record (ExchangeRecord::Event, exchanges - 1, {},
                "plugged into port " + std::to_string (port) + " with revision " + std::to_string (pluggedRevision));
    }
    tellListener();
    return true;
}
} // namespace bench
