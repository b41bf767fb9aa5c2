// The simulated full-speed bus: its frame arithmetic on its own, its state
// on a clock the test sets, and the controller model on it behind the
// stand-in's files, where every answer must reach the host on a frame
// boundary after the frame its report was written in.
#include "bench/ControllerModel.h"
#include "bench/FrameBus.h"
#include "bench/Usb.h"

#include "UpdateFileBuilder.h"
#include "update/Crc16.h"
#include "update/TransferReports.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using bench::BusTime;
using bench::ExchangeRecord;
using bench::FrameSlots;

namespace
{
const BusTime kEpoch = BusTime {} + 5000000us; // any moment will do

BusTime at (std::chrono::microseconds sinceEpoch) { return kEpoch + sinceEpoch; }

TEST (FrameBus, SlotsOfAnExchangeFollowTheFrameBoundaries)
{
    struct Case
    {
        const char* what;
        std::chrono::microseconds written;
        std::chrono::microseconds processing;
        std::optional<int64_t> lastLeft;
        std::optional<int64_t> lastArrived;
        FrameSlots expected;
    };
    const std::vector<Case> cases {
        { "written on a boundary: leaves at the next", 0us, 0us, {}, {}, { 1, 2 } },
        { "written late in a frame: leaves at its end", 999us, 0us, {}, {}, { 1, 2 } },
        { "written early in the next frame", 1001us, 0us, {}, {}, { 2, 3 } },
        { "processing within a frame costs nothing", 3500us, 999us, {}, {}, { 4, 5 } },
        { "processing of exactly a frame still arrives at the next boundary", 3500us, 1000us, {}, {}, { 4, 5 } },
        { "processing past a frame costs the next one", 3500us, 1001us, {}, {}, { 4, 6 } },
        { "processing of 2.5 frames", 0us, 2500us, {}, {}, { 1, 4 } },
        { "one report out per frame", 0us, 0us, 1, {}, { 2, 3 } },
        { "one answer in per frame", 0us, 0us, {}, 5, { 1, 6 } },
        { "a frame used long ago is no hindrance", 10200us, 0us, 3, 4, { 11, 12 } },
        { "before the epoch", -1500us, 0us, {}, {}, { -1, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const FrameSlots slots = bench::slotsFor (kEpoch, at (c.written), c.processing, c.lastLeft, c.lastArrived);
        EXPECT_EQ (slots.leaves, c.expected.leaves);
        EXPECT_EQ (slots.arrives, c.expected.arrives);
    }
}

TEST (FrameBus, FramesPerExchangeGrowWithWholeFramesOfProcessing)
{
    struct Case
    {
        std::chrono::microseconds processing;
        int frames;
    };
    for (const auto& c : std::vector<Case> { { 0us, 2 }, { 400us, 2 }, { 1000us, 2 }, { 1001us, 3 }, { 2000us, 3 },
                                             { 2001us, 4 } })
        EXPECT_EQ (bench::framesPerExchange (c.processing), c.frames) << c.processing.count() << " us";
}

// Write times in, arrival times and lost frames out, on a clock the test sets.
TEST (FrameBus, WritesAnswersAndLateTurnaroundsOnAClockOfTheTest)
{
    BusTime now = kEpoch;
    bench::FrameBus bus (kEpoch, [&] { return now; });
    struct Step
    {
        const char* what;
        std::chrono::microseconds written;
        bool timed;
        std::chrono::microseconds arrives;
        long lateSoFar;
        long lostSoFar;
    };
    const std::vector<Step> steps {
        { "the first report", 300us, true, 2000us, 0, 0 },
        { "written in the frame its answer arrived in", 2100us, true, 4000us, 0, 0 },
        { "late in that frame, still in time", 4999us, true, 6000us, 0, 0 },
        { "a frame after the answer: one frame lost", 7000us, true, 9000us, 1, 1 },
        { "3.5 frames after the answer: three more lost", 12500us, true, 14000us, 2, 4 },
        { "after a pause the host keeps on purpose", 400000us, false, 402000us, 2, 4 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        now = at (s.written);
        const int64_t left = bus.carryOut (s.timed);
        EXPECT_EQ (bench::frameStart (kEpoch, left), bench::frameStart (kEpoch, bench::frameOf (kEpoch, now) + 1));
        EXPECT_EQ (bus.carryIn (left, 0us), at (s.arrives));
        EXPECT_EQ (bus.counts().lateTurnarounds, s.lateSoFar);
        EXPECT_EQ (bus.counts().framesLost, s.lostSoFar);
    }
    EXPECT_EQ (bus.counts().reports, long (steps.size()));
    EXPECT_EQ (bus.counts().answers, long (steps.size()));
}

TEST (FrameBus, AReportWithoutAnAnswerDoesNotCountTheNextAsLate)
{
    BusTime now = kEpoch;
    bench::FrameBus bus (kEpoch, [&] { return now; });
    bus.carryOut (true); // left at 1, never answered
    now = at (9500us);
    EXPECT_EQ (bus.carryOut (true), 10);
    EXPECT_EQ (bus.counts().lateTurnarounds, 0);
    EXPECT_EQ (bus.counts().answers, 0);
}

// The controller model on the bus, driven through the stand-in's files as
// the program's library drives it: its log stamps each answer with its
// arrival, which must fall on a frame boundary after the frame its report
// was written in, in order, one per frame.
TEST (FrameBus, TheControllerOnTheBusAnswersOnFrameBoundariesThroughTheHostsFiles)
{
    constexpr int kPort = 3;
    constexpr int kVersion = 103;
    bench::reset();
    auto model = std::make_shared<bench::ControllerModel> (102);
    model->setFullSpeedBus (true);
    ASSERT_TRUE (bench::plugControllerModel (kPort, model));
    const std::string path = bench::interfacePath (kPort, bench::controllerVendorId(), 0x000E);
    HANDLE file = CreateFileA (path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE (file, INVALID_HANDLE_VALUE);

    const std::vector<unsigned char> data = updfile::patternData (4 * transfer::kChunkDataLength, 1);
    transfer::SectionTable table;
    table.length[0] = int (data.size());
    table.crc[0] = calcCrc16 (data.data(), int (data.size()));
    table.update[0] = true;
    unsigned char out[1 + transfer::kReportLength] {};
    unsigned char in[1 + transfer::kReportLength] {};
    std::vector<uint8_t> answers;
    auto exchange = [&]
    {
        DWORD count = 0;
        ASSERT_TRUE (WriteFile (file, out, sizeof out, &count, nullptr));
        ASSERT_TRUE (ReadFile (file, in, sizeof in, &count, nullptr));
        answers.push_back (in[1]);
    };
    transfer::buildUpdateStart (out + 1, kVersion, int (data.size()), table);
    exchange();
    transfer::buildSectionStart (out + 1, 1);
    exchange();
    const int chunks = transfer::chunkCount (int (data.size()));
    for (int j = 0; j < chunks; ++j)
    {
        transfer::buildSectionData (out + 1, 1, data.data(), int (data.size()), j);
        exchange();
    }
    CloseHandle (file);
    const std::vector<uint8_t> expected { transfer::AnsStartAccepted, transfer::AnsReady, transfer::AnsReady,
                                          transfer::AnsReady, transfer::AnsReady, transfer::AnsSectionEndA };
    EXPECT_EQ (answers, expected) << "every answer reached the host, in order";

    const auto frame = bench::kFrameLength.count();
    std::optional<int64_t> writtenFrame;
    int64_t lastArrival = -1;
    int answered = 0;
    for (const auto& r : model->log())
    {
        if (r.direction == ExchangeRecord::ToController)
            writtenFrame = r.at.count() / frame;
        if (r.direction != ExchangeRecord::FromController)
            continue;
        ++answered;
        ASSERT_TRUE (writtenFrame);
        EXPECT_EQ (r.at.count() % frame, 0) << "arrives on a boundary: " << bench::logLine (r);
        const int64_t arrival = r.at.count() / frame;
        EXPECT_GE (arrival, *writtenFrame + 2) << "out at the frame's end, back a frame later: " << bench::logLine (r);
        EXPECT_GT (arrival, lastArrival) << "one answer per frame";
        lastArrival = arrival;
        writtenFrame.reset();
    }
    EXPECT_EQ (answered, int (expected.size()));
    const auto counts = model->busCounts();
    EXPECT_EQ (counts.reports, long (expected.size()));
    EXPECT_EQ (counts.answers, long (expected.size()));
    bench::reset();
}

} // namespace
