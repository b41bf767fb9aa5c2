// A controller that fails at one exchange of the transfer, for every
// exchange and every way of failing, once against a controller that refuses
// to finish an incomplete update and once against one that trusts the
// updater and says done all the same: the program must end on the failed
// screen, never on the complete one, and end the update on the controller
// exactly when the controller had accepted its announce and still takes
// reports. The one exception is the controller's own decision: a section
// start it answers with a real code other than AnsReady is passed over, and
// the update may end complete.
#include "WholeTransferFixture.h"

using namespace transfertest;
using namespace transfer;
using bench::ControllerModel;
using bench::Fault;
using bench::FaultKind;

namespace
{
enum class Trust
{
    refusesIncompleteUpdate,
    trustsTheUpdater
};

struct Row
{
    NamedExchange exchange;
    Trust trust;
};

void PrintTo (const Row& row, std::ostream* out) { *out << row.exchange.name; }

struct FaultColumn
{
    const char* name;
    Fault fault;
};

constexpr int kFileVersion = 111;
constexpr int kControllerVersion = 102;
constexpr int kPort = 1;

// Section 1 has four chunks, so a first, a middle and a last one.
FileSections faultFirmware()
{
    FileSections s;
    s.data[0] = updfile::patternData (200, 21);
    s.data[1] = updfile::patternData (62, 22);
    s.data[2] = updfile::patternData (10, 23);
    return s;
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    for (const Trust trust : { Trust::refusesIncompleteUpdate, Trust::trustsTheUpdater })
        for (const auto& exchange : kEveryExchange)
            if (exchange.inFaultTable)
                rows.push_back ({ exchange, trust });
    return rows;
}

std::string rowName (const ::testing::TestParamInfo<Row>& info)
{
    return std::string (info.param.trust == Trust::trustsTheUpdater ? "Trusting_" : "Refusing_") + info.param.exchange.name;
}

bool leaves (const Fault& fault)
{
    return fault.kind == FaultKind::Unplug || fault.kind == FaultKind::Replug || fault.kind == FaultKind::ReplugElsewhere;
}

// One row of the table per test, so that each stays well inside the test
// runner's time limit also under the sanitizers.
class TransferFaults : public WholeTransferFixture, public ::testing::WithParamInterface<Row>
{
};
} // namespace

TEST_P (TransferFaults, EveryFaultEndsFailed)
{
    using namespace std::chrono_literals;
    const NamedExchange& exchange = GetParam().exchange;
    const bool trusting = GetParam().trust == Trust::trustsTheUpdater;
    const std::vector<FaultColumn> faults {
        { "no answer", { FaultKind::NoAnswer } },
        { "wrong code", { FaultKind::WrongCode, bench::kAnsRefused } },
        { "unplug", { FaultKind::Unplug } },
        { "unplug and plug into the same port", Fault::replug() },
        { "unplug and plug into the same port at once", Fault::replug (0ms) },
        { "unplug and plug into another port", Fault::replugElsewhere() },
        // Each run of this one waits out the library's write bound.
        { "stops taking reports", { FaultKind::StopsTakingReports } },
    };
    const auto firmware = faultFirmware();
    const bool atSectionStart = exchange.where.kind == bench::ExchangeKind::SectionStart;

    for (const auto& column : faults)
    {
        const std::string what = std::string (exchange.name) + " x " + column.name;
        SCOPED_TRACE (what);
        restart();
        writeUpdateFile (layoutOf (kFileVersion, firmware));
        auto model = std::make_shared<ControllerModel> (kControllerVersion);
        model->setBusyPolls (2);
        model->setFault (exchange.where, column.fault);
        model->setRefusesIncompleteUpdate (! trusting);
        ASSERT_TRUE (bench::plugControllerModel (kPort, model));
        makeComponent();

        bool finishedSeen = false;
        watch = [&] { finishedSeen |= screen() == StateFinished; };
        const int result = runTransfer();
        watch = nullptr;
        // A re-plug still on its way would land on the next row's machine.
        EXPECT_TRUE (model->waitUntilSettled (10s));

        // A section start the controller itself declined is passed over;
        // only a trusting controller then finishes the update all the same.
        const bool declinedStart = atSectionStart && column.fault.kind == FaultKind::WrongCode;
        const int expected = declinedStart && trusting ? StateFinished : StateFailed;
        EXPECT_EQ (result, expected) << stateName (result) << "\n" << model->logText();
        EXPECT_EQ (finishedSeen, expected == StateFinished);
        if (finishedSeen)
        {
            const std::string why = whyNotComplete (*model, firmware, kFileVersion);
            EXPECT_EQ (why, "") << "FALSE COMPLETE: " << what << "\n" << model->logText();
        }
        EXPECT_EQ (model->revision(), kControllerVersion);
        EXPECT_TRUE (model->violations().empty()) << ::testing::PrintToString (model->violations());

        // The exchange the fault hit.
        int hit = -1;
        int hits = 0;
        for (const auto& r : model->log())
            if (r.direction == bench::ExchangeRecord::ToController && r.note.find ("fault:") != std::string::npos)
            {
                hit = r.exchange;
                ++hits;
            }
        ASSERT_EQ (hits, 1) << model->logText();

        // What reached the controller after the fault, from its own log: a
        // controller that comes back on another port is still this one.
        const auto after = commandsAfter (*model, hit);
        const bool announceAccepted = exchange.where.kind != bench::ExchangeKind::Announce;
        if (! announceAccepted)
            EXPECT_TRUE (after.empty()) << "nothing follows a refused or lost announce\n" << model->logText();
        else if (column.fault.kind == FaultKind::Unplug)
            EXPECT_TRUE (after.empty()) << "nothing reaches a controller that left\n" << model->logText();
        else if (column.fault.kind == FaultKind::StopsTakingReports)
            // A second report written would show as a second hit above.
            EXPECT_TRUE (after.empty()) << "nothing is sent after a report that was not taken\n" << model->logText();
        else if (leaves (column.fault))
        {
            // Its leaving ends the data phase: at most the finish polls
            // reach it once it is back.
            const auto polls = std::count (after.begin(), after.end(), CmdUpdateEnd);
            EXPECT_EQ (polls, std::ptrdiff_t (after.size())) << model->logText();
        }
        else
        {
            const auto all = commandsAfter (*model, -1);
            EXPECT_GT (std::count (all.begin(), all.end(), CmdUpdateEnd), 0) << "an accepted announce is always ended";
            // After a failed chunk or a section start without answer, no more data.
            const bool dataPhaseEnds = exchange.where.kind == bench::ExchangeKind::Chunk
                                       || (atSectionStart && column.fault.kind == FaultKind::NoAnswer);
            if (dataPhaseEnds)
            {
                ASSERT_FALSE (after.empty());
                EXPECT_EQ (after.front(), CmdUpdateEnd);
                EXPECT_EQ (std::count (after.begin(), after.end(), CmdSectionData), 0);
            }
            if (declinedStart)
            {
                // The declined section sends no data; the next flagged one, or the end, follows.
                ASSERT_FALSE (after.empty());
                EXPECT_EQ (after.front(), exchange.where.section < 3 ? CmdSectionStart : CmdUpdateEnd);
                const auto image = model->sectionImage (exchange.where.section);
                EXPECT_TRUE (image.empty()) << image.size() << " bytes of a declined section";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AtEveryExchange, TransferFaults, ::testing::ValuesIn (allRows()), rowName);

// A controller that answers every finish poll "busy", its percentage stuck:
// the program gives up once the busy limit has passed without progress, not
// before, and not never.
class BusyController : public WholeTransferFixture
{
};

TEST_F (BusyController, ForEverEndsFailedAfterTheBusyLimit)
{
    using namespace std::chrono_literals;
    for (const bool trusting : { false, true })
    {
        SCOPED_TRACE (trusting ? "trusting controller" : "refusing controller");
        restart();
        const auto firmware = faultFirmware();
        writeUpdateFile (layoutOf (kFileVersion, firmware));
        auto model = std::make_shared<ControllerModel> (kControllerVersion);
        model->setBusyPolls (-1);
        model->setRefusesIncompleteUpdate (! trusting);
        ASSERT_TRUE (bench::plugControllerModel (kPort, model));
        auto timings = shortTimings();
        timings.busyLimitMs = 300;
        makeComponent (timings);

        bool finishedSeen = false;
        std::optional<std::chrono::microseconds> failedSeenAt; // on the model's clock
        watch = [&]
        {
            finishedSeen |= screen() == StateFinished;
            if (screen() == StateFailed && ! failedSeenAt)
                failedSeenAt = model->sinceMade();
        };
        EXPECT_EQ (runTransfer(), StateFailed) << model->logText();
        watch = nullptr;
        EXPECT_FALSE (finishedSeen);
        ASSERT_TRUE (failedSeenAt.has_value());

        // From the first answer at the percentage it then kept to the failed
        // screen, which shows only after the worker gave up: the program sees
        // each answer later than the controller sends it, never earlier.
        const auto log = model->log();
        std::optional<std::chrono::microseconds> stuckSince;
        int lastPercent = -1;
        for (const auto& r : log)
        {
            if (r.direction == bench::ExchangeRecord::FromController && r.bytes.size() > 2 && r.bytes[1] == AnsBusy)
            {
                if (r.bytes[2] != lastPercent)
                    stuckSince = r.at;
                lastPercent = r.bytes[2];
            }
        }
        ASSERT_TRUE (stuckSince.has_value()) << model->logText();
        EXPECT_GT (*failedSeenAt - *stuckSince, std::chrono::milliseconds (timings.busyLimitMs))
            << "gave up before the busy limit\n" << model->logText();
    }
}
