// A seeded fault campaign: hundreds of transfers against a controller that
// trusts the updater, each with one or two faults drawn at random (kind,
// exchange, re-plug or not, a controller busy for ever). One invariant: the
// complete screen shows only when the controller received every flagged
// section in full and answered done, and no run outlasts the waits its
// time-outs allow. A failing seed is printed; VXM_CAMPAIGN_SEED=<seed> runs
// that seed alone (in shard 0, the other shards skip).
//
// One seed in each shard's worth also has a controller that stops taking
// reports, at a place of its own drawing: each such run waits out the
// library's write bound, so the fault is kept to these few.
#include "WholeTransferFixture.h"

#include <cstdio>
#include <random>
#include <sstream>

using namespace transfertest;
using namespace transfer;
using bench::ControllerModel;
using bench::ExchangePoint;
using bench::Fault;
using bench::FaultKind;

namespace
{
using namespace std::chrono_literals;

constexpr int kShards = 16;
constexpr int kSeedsPerShard = 20;
constexpr int kFileVersion = 121;
constexpr int kPort = 1;

// Short enough for hundreds of runs, long enough that a loaded machine
// rarely turns an answer into a time-out (which only makes a run fail).
transfer::TransferTimings campaignTimings()
{
    transfer::TransferTimings t;
    t.answerTimeoutMs = 500;
    t.chunkTimeoutMs = 500;
    t.pollPauseMs = 2;
    t.busyLimitMs = 400;
    return t;
}

// Room for a machine that runs the sanitizers and other tests side by side.
constexpr auto kSlack = 10s;

// The seeds whose controller also stops taking reports: every this many.
constexpr unsigned kStallEvery = kSeedsPerShard;
// How long the library lets a write wait for the controller to take its report.
constexpr auto kWriteBound = 5000ms;

FileSections campaignFirmware()
{
    FileSections s;
    s.data[0] = updfile::patternData (200, 31); // four chunks
    s.data[1] = updfile::patternData (62, 32);  // one full chunk
    s.data[2] = updfile::patternData (10, 33);  // one short chunk
    return s;
}

struct Drawn
{
    std::string name;
    ExchangePoint where;
    Fault fault;
};

struct Plan
{
    std::vector<Drawn> faults;
    bool stalls = false; // one of the faults stops the controller taking reports
    bool busyForEver = false;
    int busyPolls = 2;
    std::string describe() const
    {
        std::string text;
        for (const auto& f : faults)
            text += (text.empty() ? "" : ", ") + f.name;
        if (busyForEver)
            text += (text.empty() ? "" : ", ") + std::string ("busy for ever");
        return text + " (busy polls " + std::to_string (busyPolls) + ")";
    }
};

Plan draw (unsigned seed)
{
    std::mt19937 random (seed);
    auto pick = [&random] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };

    const std::vector<NamedExchange> places (std::begin (kEveryExchange), std::end (kEveryExchange));
    // Codes a controller might really send; never 0, which is what a
    // wake-up by a device change looks like.
    const uint8_t codes[] = { bench::kAnsRefused, bench::kAnsPassOver, AnsBusy, AnsDone, AnsReady,
                              AnsSectionEndA,     AnsStartAccepted,    0xE0 };

    Plan plan;
    // The stall's own draw, so that adding it left every other seed's plan as it was.
    if (seed % kStallEvery == 0)
    {
        std::mt19937 stallRandom (seed);
        const auto& place = places[size_t (std::uniform_int_distribution<int> (0, int (places.size()) - 1) (stallRandom))];
        plan.faults.push_back ({ std::string ("stops taking reports at ") + place.name, place.where,
                                 Fault { FaultKind::StopsTakingReports } });
        plan.stalls = true;
    }
    plan.busyPolls = pick (4);
    const int count = 1 + pick (2);
    for (int i = 0; i < count; ++i)
    {
        const int kind = pick (10);
        if (kind == 9)
        {
            plan.busyForEver = true;
            continue;
        }
        const auto& place = places[size_t (pick (int (places.size())))];
        Drawn d;
        d.where = place.where;
        std::string what;
        switch (kind)
        {
            case 0: d.fault = { FaultKind::NoAnswer }; what = "no answer"; break;
            case 1:
                d.fault = { FaultKind::WrongCode, codes[pick (int (std::size (codes)))] };
                what = "wrong code " + bench::hexBytes ({ d.fault.code });
                break;
            case 2: d.fault = { FaultKind::PassOver }; what = "pass over"; break;
            case 3: d.fault = { FaultKind::SectionEndB }; what = "section end B"; break;
            case 4: d.fault = { FaultKind::Unplug }; what = "unplug"; break;
            case 5: d.fault = Fault::replug(); what = "replug"; break;
            case 6: d.fault = Fault::replug (0ms); what = "replug at once"; break;
            case 7: d.fault = Fault::replugElsewhere(); what = "replug elsewhere"; break;
            default: d.fault = Fault::replugElsewhere (0ms); what = "replug elsewhere at once"; break;
        }
        d.name = what + " at " + place.name;
        plan.faults.push_back (d);
    }
    return plan;
}

// The longest a run may take: every fault costs at most one time-out, the
// finish poll one more, a busy controller the busy limit, and each of the
// run's exchanges its poll pause.
std::chrono::milliseconds longestRun (const Plan& plan, const transfer::TransferTimings& t)
{
    const int longestWait = std::max (t.answerTimeoutMs, t.chunkTimeoutMs);
    const int polls = plan.busyPolls + 2;
    return std::chrono::milliseconds ((int (plan.faults.size()) + 2) * longestWait + t.busyLimitMs
                                      + polls * t.pollPauseMs)
           + (plan.stalls ? kWriteBound : 0ms) + kSlack;
}

std::optional<unsigned> seedFromEnvironment()
{
    const char* text = std::getenv ("VXM_CAMPAIGN_SEED");
    if (text == nullptr || *text == 0)
        return std::nullopt;
    return unsigned (std::strtoul (text, nullptr, 10));
}

class TransferCampaign : public WholeTransferFixture, public ::testing::WithParamInterface<int>
{
protected:
    struct Outcome
    {
        bool finishedSeen = false;
        bool falseComplete = false;
    };

    Outcome runSeed (unsigned seed)
    {
        Outcome outcome;
        const Plan plan = draw (seed);
        const auto firmware = campaignFirmware();
        const auto timings = campaignTimings();
        restart();
        writeUpdateFile (layoutOf (kFileVersion, firmware));
        auto model = std::make_shared<ControllerModel> (102);
        model->setRefusesIncompleteUpdate (false);
        model->setBusyPolls (plan.busyForEver ? -1 : plan.busyPolls);
        for (const auto& f : plan.faults)
            model->setFault (f.where, f.fault);
        EXPECT_TRUE (bench::plugControllerModel (kPort, model));
        makeComponent (timings);

        auto& c = *component;
        MainComponentProbe::clickOk (c);
        const bool ready = pumpUntilScreen (StateReady);
        const auto started = std::chrono::steady_clock::now();
        bool ended = false;
        if (ready)
        {
            MainComponentProbe::clickOk (c); // Start
            ended = pumpUntil ([&]
            {
                outcome.finishedSeen |= screen() == StateFinished;
                return (screen() == StateFinished || screen() == StateFailed) && ! MainComponentProbe::workerRunning (c);
            }, longestRun (plan, timings));
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started);
        EXPECT_TRUE (model->waitUntilSettled (10s)); // no re-plug may land on the next run's machine

        std::string why;
        if (outcome.finishedSeen)
            why = whyNotComplete (*model, firmware, kFileVersion);
        outcome.falseComplete = ! why.empty();
        // A report the controller did not take ends the transfer: it is the last one written.
        const auto log = model->log();
        const int notTaken = int (std::count_if (log.begin(), log.end(), [] (const bench::ExchangeRecord& r)
        {
            return r.direction == bench::ExchangeRecord::ToController && r.note.find ("not taken") != std::string::npos;
        }));
        const bool failed = ! ready || ! ended || outcome.falseComplete || notTaken > 1;
        if (failed)
        {
            std::ostringstream text;
            text << "seed " << seed << ": " << plan.describe() << "\n";
            if (! ready)
                text << "  never reached the ready screen\n";
            if (! ended)
                text << "  no end within " << longestRun (plan, timings).count() << " ms, the waits its time-outs allow;"
                     << " shown: " << stateName (screen()) << "\n";
            if (outcome.falseComplete)
                text << "  FALSE COMPLETE: " << why << "\n";
            if (notTaken > 1)
                text << "  " << notTaken << " reports written to a controller that had stopped taking them\n";
            text << "  replay: VXM_CAMPAIGN_SEED=" << seed
                 << " transfer_campaign_tests --gtest_filter='Seeds/TransferCampaign.*/0'\n"
                 << model->logText();
            ADD_FAILURE() << text.str();
        }
        else if (std::getenv ("VXM_CAMPAIGN_VERBOSE") != nullptr)
            std::printf ("seed %u: %s: %s in %d ms\n", seed, plan.describe().c_str(), stateName (screen()), int (took.count()));
        // Leave no worker behind a run that did not end.
        if (! ended)
            restart();
        return outcome;
    }
};
} // namespace

TEST_P (TransferCampaign, CompleteOnlyWhenTheControllerReceivedEverything)
{
    const int shard = GetParam();
    std::vector<unsigned> seeds;
    if (const auto only = seedFromEnvironment())
    {
        if (shard != 0)
            GTEST_SKIP() << "VXM_CAMPAIGN_SEED runs in shard 0";
        seeds.push_back (*only);
    }
    else
        for (int i = 0; i < kSeedsPerShard; ++i)
            seeds.push_back (unsigned (shard * kSeedsPerShard + i + 1));

    int finished = 0;
    int falseCompletes = 0;
    for (const unsigned seed : seeds)
    {
        const auto outcome = runSeed (seed);
        finished += outcome.finishedSeen ? 1 : 0;
        falseCompletes += outcome.falseComplete ? 1 : 0;
    }
    std::printf ("campaign shard %d: %zu runs, %d complete, %d false complete\n", shard, seeds.size(), finished,
                 falseCompletes);
    RecordProperty ("runs", int (seeds.size()));
    RecordProperty ("complete", finished);
    RecordProperty ("falseComplete", falseCompletes);
}

INSTANTIATE_TEST_SUITE_P (Seeds, TransferCampaign, ::testing::Range (0, kShards));
