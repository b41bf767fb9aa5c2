// transfer-benchmark: whole firmware transfers through the full stack in one
// process (MainComponent, its worker, HidCtrl and HidUtil, hidbridge with its
// reader thread, the stand-in's files and messages, the controller model),
// against a bare loop that drives the same controller model directly through
// the stand-in's CreateFileA, WriteFile and ReadFile with the same reports.
//
// Time per exchange is taken from the controller model's own log: from the
// announce it received to the answer to the last chunk, divided by the
// exchanges in between. The finish polls, with their protocol pause of
// 100 ms, lie outside that span.
//
// The message thread is this program's main thread, pumped as the
// framework's message loop pumps it: waiting for the next event, then
// dispatching it (--pump loop-until pumps with runDispatchLoopUntil instead,
// which sleeps 1 ms whenever the queue is empty).
//
// With --bus the controller sits on the bench's simulated USB full-speed bus
// (1 ms frames, one report per direction per frame; its latency is then its
// processing time), and the figures are held against the floor that the bus
// sets: frames per exchange times exchanges. The full stack's runs also
// measure the message thread's worst stall (how long a call posted to it
// waits) and the process's peak memory over its idle memory, with the
// controller model's own memory (the sections it received) kept apart.
//
//   transfer-benchmark [--firmware-bytes N] [--runs N] [--latencies 0,1] [--bus]
//                      [--pump message-loop|loop-until] [benchmark options]
#include "UpdateFileBuilder.h"

#include "bench/ControllerModel.h"
#include "bench/Usb.h"
#include "main/MainComponent.h"
#include "main/MainComponentProbe.h"
#include "update/Crc16.h"
#include "update/TransferReports.h"
#include "win32.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <functional>
#include <cmath>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace juce
{
// The framework's own message loop (runDispatchLoop) is this call in a loop:
// it sleeps in poll until the next event and dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace std::chrono_literals;
using bench::ExchangeRecord;

constexpr size_t kDefaultFirmwareBytes = 256 * 1024;
constexpr int kDefaultRuns = 3;
constexpr int kFileVersion = 103;
constexpr int kControllerRevision = 102;
constexpr int kPort = 1;
constexpr uint16_t kControllerProduct = 0x000E;
constexpr auto kRunLimit = 600s;

// Targets the figures are held against.
constexpr double kTargetSoftwareMicroseconds = 20.0;
constexpr double kTargetRatio = 1.02;
constexpr double kTargetBusRatio = 1.01;           // full stack over bare loop on the bus
constexpr double kTargetLatePerThousand = 1.0;     // exchanges that lost a frame to the program
constexpr double kTargetStallMilliseconds = 16.0;  // the message thread's worst stall
constexpr double kTargetMemoryOverFile = 16.0 * 1024 * 1024; // peak over idle, beyond the file's size

// How often the probe posts a call to the message thread during a transfer.
constexpr auto kProbeInterval = 5ms;

// How the message thread is pumped between checks of the transfer's end.
enum class Pump
{
    messageLoop,  // as the program's message loop: wait for the next event, dispatch it
    loopUntil     // runDispatchLoopUntil (1), as the in-process tests do: it sleeps 1 ms whenever the queue is empty
};

struct Options
{
    Pump pump = Pump::messageLoop;
    size_t firmwareBytes = kDefaultFirmwareBytes;
    int runs = kDefaultRuns;
    std::vector<int> latencies { 0, 1 };
    bool bus = false;
};

Options options;

// The firmware in three flagged sections: three quarters, an eighth, the rest.
struct Firmware
{
    std::vector<unsigned char> fileBytes;
    std::array<std::vector<unsigned char>, 3> data;
    transfer::SectionTable table;
    int totalSize = 0;
};

Firmware makeFirmware (size_t bytes)
{
    Firmware f;
    const size_t first = bytes * 3 / 4;
    const size_t second = bytes / 8;
    const size_t sizes[3] = { first, second, bytes - first - second };
    updfile::FileLayout layout;
    updfile::setVersion (layout, kFileVersion);
    for (int k = 0; k < 3; ++k)
    {
        f.data[size_t (k)] = updfile::patternData (sizes[k], uint32_t (k + 1));
        layout.sections[size_t (k)].data = f.data[size_t (k)];
        f.table.length[k] = int (sizes[k]);
        f.table.crc[k] = calcCrc16 (f.data[size_t (k)].data(), int (sizes[k]));
        f.table.update[k] = true;
        f.totalSize += int (sizes[k]);
    }
    f.fileBytes = updfile::buildUpdateFile (layout);
    return f;
}

struct Span
{
    long exchanges = 0;
    double seconds = 0.0;
    // Processor time of all the process's threads from Start to the end, in
    // our code (user) and in the kernel on its behalf (system), and the
    // exchanges in that time (the finish polls included).
    double userSeconds = 0.0;
    double systemSeconds = 0.0;
    long allExchanges = 0;
    // On the bus: the data phase's floor (frames per exchange times its
    // exchanges), and the exchanges whose report the program wrote a frame
    // or more after the answer before it had arrived.
    double floorSeconds = 0.0;
    long lateTurnarounds = 0;
    long framesLost = 0;
    double wholeSeconds = 0.0;     // the whole update: full stack Start to complete, bare loop first write to last answer
    double worstStallSeconds = 0.0; // full stack: the longest a call posted to the message thread waited
    double idleBytes = 0.0;         // full stack: resident memory before Start
    double peakOverIdleBytes = 0.0; // full stack: peak resident memory during the transfer, over idle
    double modelBytes = 0.0;        // the controller model's received sections, part of the peak
    std::array<long, 100> turnarounds {}; // as LogMarks has them

    Span& operator+= (const Span& other)
    {
        exchanges += other.exchanges;
        seconds += other.seconds;
        userSeconds += other.userSeconds;
        systemSeconds += other.systemSeconds;
        allExchanges += other.allExchanges;
        return *this;
    }
    double microsecondsPerExchange() const { return exchanges > 0 ? seconds * 1e6 / double (exchanges) : 0.0; }
    double overFloor() const { return floorSeconds > 0.0 ? seconds / floorSeconds : 0.0; }
    double latePerThousand() const { return allExchanges > 0 ? 1000.0 * double (lateTurnarounds) / double (allExchanges) : 0.0; }
    double userMicrosecondsPerExchange() const { return perAllExchanges (userSeconds); }
    double systemMicrosecondsPerExchange() const { return perAllExchanges (systemSeconds); }

private:
    double perAllExchanges (double total) const { return allExchanges > 0 ? total * 1e6 / double (allExchanges) : 0.0; }
};

// Processor time used so far by the whole process.
struct ProcessorTime
{
    double user = 0.0;
    double system = 0.0;

    static ProcessorTime now()
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        auto seconds = [] (const timeval& t) { return double (t.tv_sec) + double (t.tv_usec) / 1e6; };
        return { seconds (usage.ru_utime), seconds (usage.ru_stime) };
    }

    // Puts the time used since `start` into the span.
    void since (const ProcessorTime& start, Span& span) const
    {
        span.userSeconds = user - start.user;
        span.systemSeconds = system - start.system;
    }
};

// What the benchmark needs of the controller's log, taken as the records
// come: the model keeps no log of its own, so that its memory stays that of
// a controller (the sections it received).
struct LogMarks
{
    std::optional<ExchangeRecord> announce;   // the last announce it received
    std::optional<ExchangeRecord> sectionEnd; // its last answer that ended a section
    std::optional<ExchangeRecord> firstReport;
    std::optional<ExchangeRecord> lastAnswer;
    // The program's turn-around: from an answer's arrival to the write of the
    // next report (finish polls, which follow the protocol's pause, left
    // out), in buckets of kTurnaroundBucket; the last bucket holds the rest.
    static constexpr auto kTurnaroundBucket = std::chrono::microseconds (50);
    std::array<long, 100> turnarounds {};

    void hear (const ExchangeRecord& r)
    {
        const bool report = r.bytes.size() > 1;
        if (report && r.direction == ExchangeRecord::ToController)
        {
            if (! firstReport)
                firstReport = r;
            if (lastAnswer && lastAnswer->exchange + 1 == r.exchange && r.bytes[1] != transfer::CmdUpdateEnd)
            {
                const auto taken = std::max (r.at - lastAnswer->at, std::chrono::microseconds (0));
                turnarounds[std::min (size_t (taken / kTurnaroundBucket), turnarounds.size() - 1)]++;
            }
            if (r.bytes[1] == transfer::CmdUpdateStart)
                announce = r;
        }
        if (report && r.direction == ExchangeRecord::FromController)
        {
            lastAnswer = r;
            if (r.bytes[1] == transfer::AnsSectionEndA || r.bytes[1] == transfer::AnsSectionEndB)
                sectionEnd = r;
        }
    }
};

// The turn-around below which `share` of the exchanges fall, in microseconds
// (the bucket's upper end).
double turnaroundBelow (const std::array<long, 100>& buckets, double share)
{
    long all = 0;
    for (const long n : buckets)
        all += n;
    long seen = 0;
    for (size_t i = 0; i < buckets.size(); ++i)
    {
        seen += buckets[i];
        if (all > 0 && double (seen) >= share * double (all))
            return double ((i + 1) * size_t (LogMarks::kTurnaroundBucket.count()));
    }
    return double (buckets.size() * size_t (LogMarks::kTurnaroundBucket.count()));
}

struct PluggedModel
{
    std::shared_ptr<bench::ControllerModel> model;
    std::shared_ptr<LogMarks> marks;
};

// From the announce the controller received to its answer to the last
// chunk: every exchange of the data phase, none of the finish polls.
Span dataPhase (const PluggedModel& plugged, std::chrono::milliseconds latency)
{
    const auto& m = *plugged.marks;
    if (! m.announce || ! m.sectionEnd || m.sectionEnd->exchange <= m.announce->exchange)
        throw std::runtime_error ("the controller's log holds no data phase");
    Span span;
    span.exchanges = m.sectionEnd->exchange - m.announce->exchange + 1;
    span.seconds = double ((m.sectionEnd->at - m.announce->at).count()) / 1e6;
    span.allExchanges = plugged.model->exchangeCount();
    if (options.bus)
    {
        const auto frames = bench::framesPerExchange (latency);
        span.floorSeconds = double (span.exchanges) * double (frames)
                            * std::chrono::duration<double> (bench::kFrameLength).count();
        const auto counts = plugged.model->busCounts();
        span.lateTurnarounds = counts.lateTurnarounds;
        span.framesLost = counts.framesLost;
    }
    span.turnarounds = m.turnarounds;
    for (int k = 1; k <= transfer::kSectionCount; ++k)
        span.modelBytes += double (plugged.model->sectionImage (k).size());
    return span;
}

PluggedModel plugModel (std::chrono::milliseconds latency)
{
    bench::reset();
    PluggedModel plugged { std::make_shared<bench::ControllerModel> (kControllerRevision), std::make_shared<LogMarks>() };
    auto& model = *plugged.model;
    model.setLatency (latency);
    model.setFullSpeedBus (options.bus);
    model.setBusyPolls (0);
    model.setKeepsLog (false);
    model.setRecordListener ([marks = plugged.marks] (const ExchangeRecord& r) { marks->hear (r); });
    if (! bench::plugControllerModel (kPort, plugged.model))
        throw std::runtime_error ("could not plug the controller");
    return plugged;
}

// Resident memory of the process, from /proc/self/status: "VmRSS" now,
// "VmHWM" its peak since the last reset.
double residentBytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field + ":", 0) == 0)
            return std::strtod (line.c_str() + field.size() + 1, nullptr) * 1024.0; // in kB
    return 0.0;
}

// Starts the peak anew from the memory resident now (Linux 4.0 and later).
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// Posts a call to the message thread every kProbeInterval and notes how long
// each waited until it ran; the worst of them is the message thread's
// longest stall while the probe ran.
class StallProbe
{
public:
    StallProbe() : thread ([this] { run(); }) {}
    ~StallProbe()
    {
        state->stopping = true;
        thread.join();
    }
    double worstSeconds() const { return double (state->worstMicroseconds.load()) / 1e6; }

private:
    struct State
    {
        std::atomic<bool> stopping { false };
        std::atomic<long> worstMicroseconds { 0 };
        juce::WaitableEvent ran;
    };

    void run()
    {
        while (! state->stopping)
        {
            const auto posted = std::chrono::steady_clock::now();
            // The call holds the state: it may run after the probe is gone.
            juce::MessageManager::callAsync ([s = state, posted]
            {
                const long waited = long (std::chrono::duration_cast<std::chrono::microseconds> (
                                              std::chrono::steady_clock::now() - posted).count());
                long worst = s->worstMicroseconds.load();
                while (waited > worst && ! s->worstMicroseconds.compare_exchange_weak (worst, waited)) {}
                s->ran.signal();
            });
            while (! state->stopping && ! state->ran.wait (100)) {}
            std::this_thread::sleep_for (kProbeInterval);
        }
    }

    const std::shared_ptr<State> state = std::make_shared<State>();
    std::thread thread; // last: it uses the state
};

void checkInstalled (const bench::ControllerModel& model)
{
    if (! model.installed() || model.revision() != kFileVersion || ! model.violations().empty())
    {
        const auto violations = model.violations();
        throw std::runtime_error ("the controller did not install the update"
                                  + (violations.empty() ? std::string() : ": " + violations.front()));
    }
}

// The program's way: a MainComponent with its own update folder, clicked
// through OK and Start, the dispatch loop pumped on this thread (the
// message thread) until the complete screen shows and the worker has ended.
Span runFullStack (const Firmware& firmware, std::chrono::milliseconds latency)
{
    const auto plugged = plugModel (latency);
    const auto& model = plugged.model;
    double wholeSeconds = 0.0;
    double worstStall = 0.0;
    double idle = 0.0;
    double peak = 0.0;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vxm-transfer-benchmark", "", false);
    folder.createDirectory();
    folder.getChildFile (MainComponent::kUpdateFileName).replaceWithData (firmware.fileBytes.data(), firmware.fileBytes.size());
    ProcessorTime cpu;
    ProcessorTime cpuStart;
    {
        MainComponentSeams seams; // the protocol's own time limits and poll pause
        seams.updateFolder = folder;
        seams.requestQuit = [] {};
        MainComponent component (seams);
        auto pumpUntil = [&] (const std::function<bool()>& condition)
        {
            const auto end = std::chrono::steady_clock::now() + kRunLimit;
            while (! condition())
            {
                if (std::chrono::steady_clock::now() >= end)
                    throw std::runtime_error ("the transfer did not end in time");
                if (options.pump == Pump::messageLoop)
                    juce::dispatchNextMessageOnSystemQueue (false);
                else
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }
        };
        component.buttonClicked (&MainComponentProbe::okButton (component)); // OK
        if (MainComponentProbe::screenState (component) != StateReady)
            throw std::runtime_error ("no ready screen: the controller was not found");
        resetPeakMemory();
        idle = residentBytes ("VmRSS");
        const auto started = std::chrono::steady_clock::now();
        const auto cpuAtStart = ProcessorTime::now();
        {
            StallProbe probe;
            component.buttonClicked (&MainComponentProbe::okButton (component)); // Start
            pumpUntil ([&]
            {
                const int shown = MainComponentProbe::screenState (component);
                return (shown == StateFinished || shown == StateFailed) && ! component.isThreadRunning();
            });
            worstStall = probe.worstSeconds();
        }
        cpu = ProcessorTime::now();
        cpuStart = cpuAtStart;
        peak = residentBytes ("VmHWM");
        wholeSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        if (MainComponentProbe::screenState (component) != StateFinished)
            throw std::runtime_error ("the transfer failed");
    }
    folder.deleteRecursively();
    checkInstalled (*model);
    Span span = dataPhase (plugged, latency);
    cpu.since (cpuStart, span);
    span.wholeSeconds = wholeSeconds;
    span.worstStallSeconds = worstStall;
    span.idleBytes = idle;
    span.peakOverIdleBytes = std::max (peak - idle, 0.0);
    return span;
}

// The same reports, written and answered one by one on this thread.
Span runBareLoop (const Firmware& firmware, std::chrono::milliseconds latency)
{
    const auto plugged = plugModel (latency);
    const std::string path = bench::interfacePath (kPort, bench::controllerVendorId(), kControllerProduct);
    HANDLE file = CreateFileA (path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error ("could not open the controller");
    unsigned char out[1 + transfer::kReportLength] {};
    unsigned char in[1 + transfer::kReportLength] {};
    const auto cpuAtStart = ProcessorTime::now();
    auto exchange = [&] (uint8_t expected)
    {
        DWORD count = 0;
        if (! WriteFile (file, out, sizeof out, &count, nullptr) || ! ReadFile (file, in, sizeof in, &count, nullptr)
            || in[1] != expected)
            throw std::runtime_error ("the bare loop got an unexpected answer");
    };
    transfer::buildUpdateStart (out + 1, kFileVersion, firmware.totalSize, firmware.table);
    exchange (transfer::AnsStartAccepted);
    for (int k = 1; k <= transfer::kSectionCount; ++k)
    {
        const auto& data = firmware.data[size_t (k - 1)];
        transfer::buildSectionStart (out + 1, k);
        exchange (transfer::AnsReady);
        const int chunks = transfer::chunkCount (int (data.size()));
        for (int j = 0; j < chunks; ++j)
        {
            transfer::buildSectionData (out + 1, k, data.data(), int (data.size()), j);
            exchange (j + 1 < chunks ? transfer::AnsReady : transfer::AnsSectionEndA);
        }
    }
    transfer::buildUpdateEnd (out + 1);
    exchange (transfer::AnsDone);
    const auto cpu = ProcessorTime::now();
    CloseHandle (file);
    checkInstalled (*plugged.model);
    Span span = dataPhase (plugged, latency);
    cpu.since (cpuAtStart, span);
    const auto& marks = *plugged.marks;
    span.wholeSeconds = double ((marks.lastAnswer->at - marks.firstReport->at).count()) / 1e6;
    return span;
}

// The floor under the full stack's exchange: the answer crosses three
// threads that sleep until woken (the library's reader, the message thread,
// the worker). Here three threads hand a token round with the framework's
// waitable events and nothing else.
Span runRelay (long rounds)
{
    juce::WaitableEvent toSecond, toThird, toFirst;
    auto passOn = [rounds] (juce::WaitableEvent& from, juce::WaitableEvent& to)
    {
        for (long i = 0; i < rounds; ++i)
        {
            from.wait (-1);
            to.signal();
        }
    };
    std::thread second (passOn, std::ref (toSecond), std::ref (toThird));
    std::thread third (passOn, std::ref (toThird), std::ref (toFirst));
    const auto started = std::chrono::steady_clock::now();
    const auto cpuAtStart = ProcessorTime::now();
    for (long i = 0; i < rounds; ++i)
    {
        toSecond.signal();
        toFirst.wait (-1);
    }
    Span span;
    ProcessorTime::now().since (cpuAtStart, span);
    span.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    span.exchanges = span.allExchanges = rounds;
    second.join();
    third.join();
    return span;
}

std::unique_ptr<Firmware> firmware;
// One full-stack run and one bare-loop run, made one right after the
// other so that both meet the same machine.
struct Pair
{
    Span full;
    Span bare;
    double ratio() const { return full.microsecondsPerExchange() / bare.microsecondsPerExchange(); }
};

std::map<int, std::vector<Pair>> pairs; // by latency
std::vector<Span> relays;

template <typename Item, typename Key>
const Item& median (const std::vector<Item>& items, Key key)
{
    std::vector<const Item*> sorted;
    for (const auto& item : items)
        sorted.push_back (&item);
    std::sort (sorted.begin(), sorted.end(), [&] (const Item* a, const Item* b) { return key (*a) < key (*b); });
    return *sorted[sorted.size() / 2];
}

void fullStackAndBareLoop (benchmark::State& state)
{
    const auto latency = std::chrono::milliseconds (state.range (0));
    auto& runs = pairs[int (latency.count())];
    for (auto _ : state)
    {
        Pair pair;
        pair.bare = runBareLoop (*firmware, latency);
        pair.full = runFullStack (*firmware, latency);
        state.SetIterationTime (pair.full.seconds);
        runs.push_back (pair);
    }
    const auto& byFull = median (runs, [] (const Pair& p) { return p.full.microsecondsPerExchange(); });
    const auto& byBare = median (runs, [] (const Pair& p) { return p.bare.microsecondsPerExchange(); });
    const auto& byRatio = median (runs, [] (const Pair& p) { return p.ratio(); });
    state.counters["exchanges"] = double (byFull.full.exchanges);
    state.counters["full_us_per_exchange"] = byFull.full.microsecondsPerExchange();
    state.counters["full_user_us"] = byFull.full.userMicrosecondsPerExchange();
    state.counters["full_system_us"] = byFull.full.systemMicrosecondsPerExchange();
    state.counters["bare_us_per_exchange"] = byBare.bare.microsecondsPerExchange();
    state.counters["ratio"] = byRatio.ratio();
}

void threeThreadRelay (benchmark::State& state)
{
    for (auto _ : state)
    {
        const Span span = runRelay (long (firmware->totalSize / transfer::kChunkDataLength));
        state.SetIterationTime (span.seconds);
        relays.push_back (span);
    }
    const auto& middle = median (relays, [] (const Span& r) { return r.microsecondsPerExchange(); });
    state.counters["us_per_round"] = middle.microsecondsPerExchange();
    state.counters["user_us_per_round"] = middle.userMicrosecondsPerExchange();
    state.counters["system_us_per_round"] = middle.systemMicrosecondsPerExchange();
}

bool parseOptions (int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&] (const std::string& name) -> const char*
        {
            if (arg.rfind (name + "=", 0) == 0)
                return argv[i] + name.size() + 1;
            if (arg == name && i + 1 < argc)
                return argv[++i];
            return nullptr;
        };
        if (const char* bytes = value ("--firmware-bytes"))
            options.firmwareBytes = std::strtoul (bytes, nullptr, 10);
        else if (const char* runs = value ("--runs"))
            options.runs = std::atoi (runs);
        else if (const char* pump = value ("--pump"))
        {
            if (std::string (pump) != "message-loop" && std::string (pump) != "loop-until")
                return false;
            options.pump = std::string (pump) == "loop-until" ? Pump::loopUntil : Pump::messageLoop;
        }
        else if (arg == "--bus")
            options.bus = true;
        else if (const char* latencies = value ("--latencies"))
        {
            options.latencies.clear();
            std::stringstream list (latencies);
            for (std::string item; std::getline (list, item, ',');)
                options.latencies.push_back (std::atoi (item.c_str()));
        }
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return options.firmwareBytes >= 3 * transfer::kChunkDataLength && options.runs > 0 && ! options.latencies.empty();
}

const char* verdict (bool met) { return met ? "met" : "MISSED"; }

// The figures on the full-speed bus, medians of the runs with their spread.
void printBus (const std::vector<Pair>& runs)
{
    auto spread = [&] (const char* what, const char* unit, double scale, const std::function<double (const Pair&)>& of)
    {
        std::vector<double> values;
        for (const auto& run : runs)
            values.push_back (of (run) * scale);
        std::sort (values.begin(), values.end());
        std::printf ("  %-44s median %10.4f %s, %10.4f to %10.4f\n", what, values[values.size() / 2], unit,
                     values.front(), values.back());
        return values[values.size() / 2];
    };
    std::printf ("  on the full-speed bus, the data phase %ld exchanges, floor %.3f s (%d frames per exchange)\n",
                 runs.front().full.exchanges, runs.front().full.floorSeconds,
                 int (std::lround (runs.front().full.floorSeconds * 1000.0 / double (runs.front().full.exchanges))));
    spread ("whole update, full stack (Start to complete)", "s", 1.0, [] (const Pair& p) { return p.full.wholeSeconds; });
    spread ("whole update, bare loop", "s", 1.0, [] (const Pair& p) { return p.bare.wholeSeconds; });
    spread ("data phase, full stack", "s", 1.0, [] (const Pair& p) { return p.full.seconds; });
    spread ("data phase, bare loop", "s", 1.0, [] (const Pair& p) { return p.bare.seconds; });
    const double overFloor = spread ("full stack over the floor", "", 1.0, [] (const Pair& p) { return p.full.overFloor(); });
    spread ("bare loop over the floor", "", 1.0, [] (const Pair& p) { return p.bare.overFloor(); });
    const double ratio = spread ("full stack over bare loop", "", 1.0, [] (const Pair& p) { return p.ratio(); });
    const double late = spread ("full stack: exchanges losing a frame per 1000", "", 1.0,
                                [] (const Pair& p) { return p.full.latePerThousand(); });
    spread ("bare loop: exchanges losing a frame per 1000", "", 1.0, [] (const Pair& p) { return p.bare.latePerThousand(); });
    spread ("full stack: frames lost in all", "", 1.0, [] (const Pair& p) { return double (p.full.framesLost); });
    spread ("full stack: processor per exchange, user", "us", 1.0, [] (const Pair& p) { return p.full.userMicrosecondsPerExchange(); });
    spread ("full stack: processor per exchange, system", "us", 1.0, [] (const Pair& p) { return p.full.systemMicrosecondsPerExchange(); });
    spread ("bare loop: processor per exchange, user", "us", 1.0, [] (const Pair& p) { return p.bare.userMicrosecondsPerExchange(); });
    spread ("bare loop: processor per exchange, system", "us", 1.0, [] (const Pair& p) { return p.bare.systemMicrosecondsPerExchange(); });
    for (const double share : { 0.5, 0.99, 0.999 })
    {
        const std::string what = "turn-around below which " + std::to_string (share * 100.0).substr (0, 4) + " %";
        spread (("full stack: " + what).c_str(), "us", 1.0, [share] (const Pair& p) { return turnaroundBelow (p.full.turnarounds, share); });
        spread (("bare loop: " + what).c_str(), "us", 1.0, [share] (const Pair& p) { return turnaroundBelow (p.bare.turnarounds, share); });
    }
    const double stall = spread ("message thread's worst stall", "ms", 1e3, [] (const Pair& p) { return p.full.worstStallSeconds; });
    spread ("idle resident memory before Start", "MiB", 1.0 / 1048576.0, [] (const Pair& p) { return p.full.idleBytes; });
    const double over = spread ("peak memory over idle, all of it", "MiB", 1.0 / 1048576.0,
                                [] (const Pair& p) { return p.full.peakOverIdleBytes; });
    const double modelMiB = runs.front().full.modelBytes / 1048576.0;
    const double program = over - modelMiB;
    const double fileMiB = double (firmware->fileBytes.size()) / 1048576.0;
    std::printf ("  of which the controller model's sections %.2f MiB; the program's %.2f MiB, file %.2f MiB\n", modelMiB,
                 program, fileMiB);
    std::printf ("  targets: full/bare <= %.2f: %s; <= %.0f in 1000 losing a frame: %s; stall < %.0f ms: %s; "
                 "program's peak <= file + 16 MiB: %s (full stack over floor %.4f)\n",
                 kTargetBusRatio, verdict (ratio <= kTargetBusRatio), kTargetLatePerThousand,
                 verdict (late <= kTargetLatePerThousand), kTargetStallMilliseconds, verdict (stall < kTargetStallMilliseconds),
                 verdict (program * 1048576.0 <= double (firmware->fileBytes.size()) + kTargetMemoryOverFile), overFloor);
}

void printSummary()
{
    std::printf ("\nfirmware %zu bytes, %d run(s) each, %s, message thread pumped by %s; medians of the runs\n",
                 options.firmwareBytes, options.runs, options.bus ? "on the full-speed bus" : "no bus",
                 options.pump == Pump::messageLoop ? "the message loop" : "runDispatchLoopUntil (1)");
    std::printf ("time per exchange: from the controller's log, announce to the last chunk's answer\n");
    std::printf ("processor time per exchange: all threads, Start to the end, user (our code) + system (kernel)\n");
    auto line = [] (const char* what, const Span& span)
    {
        const double us = span.microsecondsPerExchange();
        std::printf ("  %-11s %8.2f us per exchange, %9.0f exchanges/s; processor %6.2f us user + %6.2f us system\n",
                     what, us, 1e6 / us, span.userMicrosecondsPerExchange(), span.systemMicrosecondsPerExchange());
    };
    for (const auto& [latency, runs] : pairs)
    {
        if (runs.empty())
            continue;
        const auto& full = median (runs, [] (const Pair& p) { return p.full.microsecondsPerExchange(); });
        const auto& bare = median (runs, [] (const Pair& p) { return p.bare.microsecondsPerExchange(); });
        const auto& ratio = median (runs, [] (const Pair& p) { return p.ratio(); });
        const double fullUs = full.full.microsecondsPerExchange();
        std::printf ("controller answering %s:\n", latency == 0 ? "at once" : ("after " + std::to_string (latency) + " ms").c_str());
        line ("full stack:", full.full);
        line ("bare loop:", bare.bare);
        std::printf ("  full stack over bare loop: ratio %.4f (+%.2f us per exchange); whole update, Start to complete: %.3f s\n",
                     ratio.ratio(), ratio.full.microsecondsPerExchange() - ratio.bare.microsecondsPerExchange(),
                     full.full.wholeSeconds);
        std::printf ("  runs (full/bare us per exchange):");
        for (const auto& run : runs)
            std::printf (" %.1f/%.1f", run.full.microsecondsPerExchange(), run.bare.microsecondsPerExchange());
        std::printf ("\n");
        if (options.bus)
            printBus (runs);
        else if (latency == 0)
            std::printf ("  target <= %.0f us of software per exchange: %.2f us of user time: %s; %.2f us of wall time: %s\n",
                         kTargetSoftwareMicroseconds, full.full.userMicrosecondsPerExchange(),
                         full.full.userMicrosecondsPerExchange() <= kTargetSoftwareMicroseconds ? "met" : "MISSED",
                         fullUs, fullUs <= kTargetSoftwareMicroseconds ? "met" : "MISSED");
        else
            std::printf ("  target ratio <= %.2f: %s\n", kTargetRatio, ratio.ratio() <= kTargetRatio ? "met" : "MISSED");
    }
    if (! relays.empty())
    {
        std::printf ("three sleeping threads handing a token round (the exchange's three thread hand-overs alone):\n");
        line ("relay:", median (relays, [] (const Span& r) { return r.microsecondsPerExchange(); }));
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (! parseOptions (argc, argv))
    {
        std::fprintf (stderr, "usage: transfer-benchmark [--firmware-bytes N (>= 186)] [--runs N] [--latencies 0,1] [--bus]\n"
                              "                          [--pump message-loop|loop-until] [benchmark options]\n");
        return 2;
    }
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    juce::ScopedJuceInitialiser_GUI framework;
    firmware = std::make_unique<Firmware> (makeFirmware (options.firmwareBytes));
    for (const int latency : options.latencies)
        benchmark::RegisterBenchmark ("full_stack_and_bare_loop", fullStackAndBareLoop)
            ->Arg (latency)->ArgName ("latency_ms")->Iterations (options.runs)->UseManualTime()->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("three_thread_relay", threeThreadRelay)
        ->Iterations (options.runs)->UseManualTime()->Unit (benchmark::kMicrosecond);
    try
    {
        benchmark::RunSpecifiedBenchmarks();
    }
    catch (const std::exception& problem)
    {
        std::fprintf (stderr, "transfer-benchmark: %s\n", problem.what());
        return 1;
    }
    benchmark::Shutdown();
    printSummary();
    bench::reset();
    return 0;
}
