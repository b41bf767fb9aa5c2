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
//   transfer-benchmark [--firmware-bytes N] [--runs N] [--latencies 0,1]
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
#include <functional>
#include <map>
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

// From the announce the controller received to its answer to the last
// chunk: every exchange of the data phase, none of the finish polls.
Span dataPhase (const bench::ControllerModel& model)
{
    const auto log = model.log();
    const ExchangeRecord* first = nullptr;
    const ExchangeRecord* last = nullptr;
    for (const auto& r : log)
    {
        const bool report = r.bytes.size() > 1;
        if (report && r.direction == ExchangeRecord::ToController && r.bytes[1] == transfer::CmdUpdateStart)
            first = &r;
        if (report && r.direction == ExchangeRecord::FromController
            && (r.bytes[1] == transfer::AnsSectionEndA || r.bytes[1] == transfer::AnsSectionEndB))
            last = &r;
    }
    if (first == nullptr || last == nullptr || last->exchange <= first->exchange)
        throw std::runtime_error ("the controller's log holds no data phase");
    Span span;
    span.exchanges = last->exchange - first->exchange + 1;
    span.seconds = double ((last->at - first->at).count()) / 1e6;
    return span;
}

std::shared_ptr<bench::ControllerModel> plugModel (std::chrono::milliseconds latency)
{
    bench::reset();
    auto model = std::make_shared<bench::ControllerModel> (kControllerRevision);
    model->setLatency (latency);
    model->setBusyPolls (0);
    if (! bench::plugControllerModel (kPort, model))
        throw std::runtime_error ("could not plug the controller");
    return model;
}

void checkInstalled (const bench::ControllerModel& model)
{
    if (! model.installed() || model.revision() != kFileVersion || ! model.violations().empty())
        throw std::runtime_error ("the controller did not install the update: " + model.logText().substr (0, 2000));
}

// The program's way: a MainComponent with its own update folder, clicked
// through OK and Start, the dispatch loop pumped on this thread (the
// message thread) until the complete screen shows and the worker has ended.
Span runFullStack (const Firmware& firmware, std::chrono::milliseconds latency, double* wholeSeconds)
{
    auto model = plugModel (latency);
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
        const auto started = std::chrono::steady_clock::now();
        const auto cpuAtStart = ProcessorTime::now();
        component.buttonClicked (&MainComponentProbe::okButton (component)); // Start
        pumpUntil ([&]
        {
            const int shown = MainComponentProbe::screenState (component);
            return (shown == StateFinished || shown == StateFailed) && ! component.isThreadRunning();
        });
        cpu = ProcessorTime::now();
        cpuStart = cpuAtStart;
        if (wholeSeconds != nullptr)
            *wholeSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        if (MainComponentProbe::screenState (component) != StateFinished)
            throw std::runtime_error ("the transfer failed");
    }
    folder.deleteRecursively();
    checkInstalled (*model);
    Span span = dataPhase (*model);
    cpu.since (cpuStart, span);
    span.allExchanges = model->exchangeCount();
    return span;
}

// The same reports, written and answered one by one on this thread.
Span runBareLoop (const Firmware& firmware, std::chrono::milliseconds latency)
{
    auto model = plugModel (latency);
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
    checkInstalled (*model);
    Span span = dataPhase (*model);
    cpu.since (cpuAtStart, span);
    span.allExchanges = model->exchangeCount();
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
    double wholeSeconds = 0.0; // full stack, Start to the complete screen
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
        pair.full = runFullStack (*firmware, latency, &pair.wholeSeconds);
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

void printSummary()
{
    std::printf ("\nfirmware %zu bytes, %d run(s) each, message thread pumped by %s; medians of the runs\n",
                 options.firmwareBytes, options.runs,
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
                     full.wholeSeconds);
        std::printf ("  runs (full/bare us per exchange):");
        for (const auto& run : runs)
            std::printf (" %.1f/%.1f", run.full.microsecondsPerExchange(), run.bare.microsecondsPerExchange());
        std::printf ("\n");
        if (latency == 0)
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
        std::fprintf (stderr, "usage: transfer-benchmark [--firmware-bytes N (>= 186)] [--runs N] [--latencies 0,1]\n"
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
