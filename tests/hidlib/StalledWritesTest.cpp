// HID_Write to a controller that has stopped taking reports: the write
// gives up after its bound, leaves nothing pending behind, and an unplugging
// ends it at once.
#include "LibraryFixture.h"

#include "bench/ControllerModel.h"

#include <future>
#include <thread>

namespace
{
using bench::ExchangePoint;
using bench::Fault;
using bench::FaultKind;
using Clock = std::chrono::steady_clock;

// How long the library lets a write wait for the device to take its report.
constexpr auto kWriteBound = std::chrono::milliseconds (5000);
// What the write may take beyond it: the stand-in's own scheduling.
constexpr auto kLateBy = std::chrono::milliseconds (1500);

std::shared_ptr<bench::ControllerModel> stalledFrom (int exchange)
{
    auto model = std::make_shared<bench::ControllerModel>();
    model->setFault (ExchangePoint::exchange (exchange), Fault { FaultKind::StopsTakingReports });
    return model;
}

std::vector<bench::ExchangeRecord> notTaken (const bench::ControllerModel& model)
{
    std::vector<bench::ExchangeRecord> found;
    for (const auto& record : model.log())
        if (record.direction == bench::ExchangeRecord::ToController
            && record.note.find ("not taken") != std::string::npos)
            found.push_back (record);
    return found;
}

} // namespace

// The fixture's end checks that no write was left pending when its handle closed.
using StalledWrites = LibraryTest;

TEST_F (StalledWrites, AReportNotTakenFailsTheWriteAfterTheBoundAndNothingStaysPending)
{
    auto model = stalledFrom (1);
    ASSERT_TRUE (bench::plugControllerModel (1, model));
    HID_Start();
    ASSERT_EQ (writeMarked (0, 0xF0), 1) << "exchange 0 is taken";

    const auto started = Clock::now();
    EXPECT_EQ (writeMarked (0, 0xF2), 0);
    const auto took = Clock::now() - started;
    EXPECT_GE (took, kWriteBound);
    EXPECT_LT (took, kWriteBound + kLateBy);

    EXPECT_EQ (bench::pendingWrites (1), 0u) << "the write was cancelled and seen to finish";
    EXPECT_EQ (bench::receivedReports (1).size(), 1u) << "the report never reached the controller";
    EXPECT_EQ (model->exchangeCount(), 1);
    const auto stalled = notTaken (*model);
    ASSERT_EQ (stalled.size(), 1u) << model->logText();
    EXPECT_EQ (stalled[0].exchange, 1);
    EXPECT_EQ (stalled[0].bytes.at (1), 0xF2);
}

TEST_F (StalledWrites, OnceClearedTheSameControllerTakesReportsAgainAndOthersAreUntouched)
{
    auto stalled = stalledFrom (0);
    ASSERT_TRUE (bench::plugControllerModel (1, stalled));
    auto other = std::make_shared<bench::ControllerModel>();
    ASSERT_TRUE (bench::plugControllerModel (2, other));
    HID_Start();
    ASSERT_EQ (HID_GetDeviceCount(), 2);

    // Both writes wait out the bound together, each on its own thread.
    auto toStalled = std::async (std::launch::async, [&] { return writeMarked (0, 0xF0); });
    EXPECT_EQ (writeMarked (1, 0xF0), 1) << "the other controller is not held up";
    EXPECT_EQ (toStalled.get(), 0);
    EXPECT_EQ (other->exchangeCount(), 1);
    EXPECT_EQ (stalled->exchangeCount(), 0);

    stalled->clearFaults();
    EXPECT_EQ (writeMarked (0, 0xF0), 1);
    EXPECT_EQ (stalled->exchangeCount(), 1);
    EXPECT_EQ (bench::receivedReports (1).size(), 1u);
    EXPECT_EQ (notTaken (*stalled).size(), 1u);
}

TEST_F (StalledWrites, AnUnplugDuringAStalledWriteEndsItAtOnce)
{
    ASSERT_TRUE (bench::plugControllerModel (1, stalledFrom (0)));
    HID_Start();
    const auto started = Clock::now();
    auto writing = std::async (std::launch::async, [&] { return writeMarked (0, 0xF0); });
    const auto guard = started + kWriteBound / 2;
    while (bench::pendingWrites (1) == 0 && Clock::now() < guard)
        std::this_thread::yield();
    ASSERT_EQ (bench::pendingWrites (1), 1u) << "the write never went pending";
    ASSERT_TRUE (bench::unplug (1));
    EXPECT_EQ (writing.get(), 0);
    EXPECT_LT (Clock::now() - started, kWriteBound) << "the write waited out its bound instead";
    EXPECT_EQ (bench::pendingWrites (1), 0u);
}
