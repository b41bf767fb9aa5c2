// The transfer from Start to the final screen, through the HID library and
// the simulated PC to a controller model: what the controller receives,
// what the program makes of its answers, and what the controller holds.
#include "WholeTransferFixture.h"

#include "device/HidUtil.h"
#include "win32.h"

using namespace transfertest;
using namespace transfer;
using Probe = MainComponentProbe;
using bench::ControllerModel;
using bench::ExchangePoint;
using bench::FaultKind;

namespace
{
constexpr int kFileVersion = 104;

struct Outcome
{
    int result = -1;
    std::vector<bench::Report> received; // by the controller, report ID first
    std::vector<double> progress;        // as sampled while the transfer ran
    double finalProgress = 0.0;
    bool finishedSeen = false;
    bool failedSeen = false;
};

// The data reports of section k, program bytes only (report ID dropped).
std::vector<std::vector<uint8_t>> dataReportsOf (const Outcome& run, int k)
{
    std::vector<std::vector<uint8_t>> chunks;
    for (const auto& r : run.received)
        if (r.size() == 65 && r[1] == CmdSectionData && r[2] == k)
            chunks.emplace_back (r.begin() + 1, r.end());
    return chunks;
}

// (command, section) of each report; the section only for starts and data.
std::vector<std::pair<uint8_t, int>> exchangesOf (const Outcome& run)
{
    std::vector<std::pair<uint8_t, int>> list;
    for (const auto& r : run.received)
    {
        const uint8_t command = r.size() > 1 ? r[1] : 0;
        const bool withSection = command == CmdSectionStart || command == CmdSectionData;
        list.emplace_back (command, withSection && r.size() > 2 ? r[2] : 0);
    }
    return list;
}

int countOf (const Outcome& run, uint8_t command)
{
    const auto commands = commandsOf (run.received);
    return int (std::count (commands.begin(), commands.end(), command));
}

class TransferProtocol : public WholeTransferFixture
{
protected:
    Outcome runWith (const FileSections& sections, const std::function<void (ControllerModel&)>& configure,
                 bench::DeviceProfile profile = bench::controllerProfile(), int revision = 102)
    {
        restart();
        writeUpdateFile (layoutOf (kFileVersion, sections));
        model = std::make_shared<ControllerModel> (revision);
        if (configure)
            configure (*model);
        EXPECT_TRUE (bench::plugControllerModel (1, model, profile));
        auto& mc = makeComponent (timings);

        Outcome run;
        watch = [&]
        {
            if (duringRun)
                duringRun();
            run.progress.push_back (Probe::progressValue (mc));
            run.finishedSeen |= screen() == StateFinished;
            run.failedSeen |= screen() == StateFailed;
        };
        run.result = runTransfer();
        watch = nullptr;
        run.received = bench::receivedReports (1);
        run.finalProgress = Probe::progressValue (mc);
        return run;
    }

    // What holds after every run, and after every successful one.
    void checkRun (const Outcome& run, const FileSections& sections, const char* what)
    {
        EXPECT_TRUE (model->violations().empty()) << what << ": " << ::testing::PrintToString (model->violations());
        EXPECT_TRUE (std::is_sorted (run.progress.begin(), run.progress.end())) << what << ": progress went back";
        EXPECT_FALSE (run.finishedSeen && run.failedSeen) << what;
        if (run.result != StateFinished)
        {
            EXPECT_FALSE (run.finishedSeen) << what;
            return;
        }
        EXPECT_EQ (run.finalProgress, 1.0) << what << ": AnsDone 100";
        EXPECT_TRUE (model->installed()) << what;
        EXPECT_EQ (model->revision(), kFileVersion) << what;
        for (int k = 1; k <= 3; ++k)
        {
            const auto i = size_t (k - 1);
            const bool sent = sections.flagged[i] && ! passedOver[i];
            EXPECT_EQ (model->sectionImage (k), sent ? sections.data[i] : std::vector<unsigned char> {})
                << what << ": section " << k;
        }
    }

    std::shared_ptr<ControllerModel> model;
    std::array<bool, 3> passedOver {};
    std::function<void()> duringRun; // on the message thread, at every turn of a run
    transfer::TransferTimings timings = shortTimings();
};

FileSections sectionsOf (std::array<size_t, 3> lengths, std::array<bool, 3> flagged)
{
    FileSections s;
    for (size_t i = 0; i < 3; ++i)
        s.data[i] = updfile::patternData (lengths[i], uint32_t (40 + i));
    s.flagged = flagged;
    return s;
}
} // namespace

TEST_F (TransferProtocol, EdgeCasesOfTheExchange)
{
    using Check = std::function<void (const Outcome&, const FileSections&)>;
    struct Case
    {
        const char* what;
        FileSections sections;
        std::function<void (ControllerModel&)> configure;
        int expected;
        Check check;
        std::array<bool, 3> passedOver {};
    };
    const std::vector<Case> cases {
        { "62 bytes go in one chunk", sectionsOf ({ 62, 5, 5 }, { true, false, false }), nullptr, StateFinished,
          [] (const Outcome& run, const FileSections& s)
          {
              const auto chunks = dataReportsOf (run, 1);
              ASSERT_EQ (chunks.size(), 1u);
              EXPECT_TRUE (std::equal (s.data[0].begin(), s.data[0].end(), chunks[0].begin() + 2));
          } },
        { "AnsReady to the only chunk of 62 bytes fails", sectionsOf ({ 62, 5, 5 }, { true, false, false }),
          [] (ControllerModel& m) { m.setFault (ExchangePoint::lastChunk (1), { FaultKind::WrongCode, AnsReady }); },
          StateFailed,
          [] (const Outcome& run, const FileSections&)
          {
              const auto list = exchangesOf (run);
              ASSERT_GE (list.size(), 4u);
              EXPECT_EQ (list[2], std::make_pair (CmdSectionData, 1));
              EXPECT_EQ (list[3].first, CmdUpdateEnd);
          } },
        { "63 bytes go in two chunks, the second one byte and 61 of 0xFF",
          sectionsOf ({ 63, 5, 5 }, { true, false, false }), nullptr, StateFinished,
          [] (const Outcome& run, const FileSections& s)
          {
              const auto chunks = dataReportsOf (run, 1);
              ASSERT_EQ (chunks.size(), 2u);
              EXPECT_TRUE (std::equal (s.data[0].begin(), s.data[0].begin() + 62, chunks[0].begin() + 2));
              EXPECT_EQ (chunks[1][2], s.data[0][62]);
              EXPECT_EQ (std::vector<uint8_t> (chunks[1].begin() + 3, chunks[1].end()), std::vector<uint8_t> (61, 0xFF));
          } },
        { "an empty flagged section gets a start and no data", sectionsOf ({ 0, 10, 5 }, { true, true, false }),
          nullptr, StateFinished,
          [] (const Outcome& run, const FileSections&)
          {
              const auto list = exchangesOf (run);
              ASSERT_GE (list.size(), 5u);
              EXPECT_EQ (list[1], std::make_pair (CmdSectionStart, 1));
              EXPECT_EQ (list[2], std::make_pair (CmdSectionStart, 2));
              EXPECT_EQ (list[3], std::make_pair (CmdSectionData, 2));
              EXPECT_TRUE (dataReportsOf (run, 1).empty());
          } },
        { "no flagged section: the announce, then the finish poll", sectionsOf ({ 20, 30, 40 }, { false, false, false }),
          nullptr, StateFinished,
          [] (const Outcome& run, const FileSections&)
          {
              const auto commands = commandsOf (run.received);
              ASSERT_FALSE (commands.empty());
              EXPECT_EQ (commands[0], CmdUpdateStart);
              for (size_t i = 1; i < commands.size(); ++i)
                  EXPECT_EQ (commands[i], CmdUpdateEnd) << i;
          } },
        { "0xFA passes section 2 over and the rest goes on", sectionsOf ({ 70, 70, 70 }, { true, true, true }),
          [] (ControllerModel& m) { m.setFault (ExchangePoint::sectionStart (2), { FaultKind::PassOver }); },
          StateFinished,
          [] (const Outcome& run, const FileSections&)
          {
              EXPECT_TRUE (dataReportsOf (run, 2).empty());
              EXPECT_EQ (dataReportsOf (run, 3).size(), 2u);
          },
          { false, true, false } },
        { "AnsSectionEndA to a chunk that is not the last fails", sectionsOf ({ 130, 5, 5 }, { true, true, false }),
          [] (ControllerModel& m)
          { m.setFault (ExchangePoint::chunk (1, 0), { FaultKind::WrongCode, AnsSectionEndA }); },
          StateFailed,
          [] (const Outcome& run, const FileSections&)
          {
              const auto list = exchangesOf (run);
              ASSERT_GE (list.size(), 4u);
              EXPECT_EQ (list[2], std::make_pair (CmdSectionData, 1));
              EXPECT_EQ (list[3].first, CmdUpdateEnd) << "no more data after the failure";
              EXPECT_EQ (countOf (run, CmdSectionStart), 1);
          } },
        { "AnsSectionEndB ends a section as AnsSectionEndA does", sectionsOf ({ 130, 62, 1 }, { true, true, true }),
          [] (ControllerModel& m)
          {
              auto anyLast = ExchangePoint::anyOf (bench::ExchangeKind::Chunk);
              anyLast.index = ExchangePoint::kLastChunk;
              m.setFault (anyLast, { FaultKind::SectionEndB });
          },
          StateFinished, nullptr },
        { "busy polls are repeated until done", sectionsOf ({ 10, 0, 0 }, { true, false, false }),
          [] (ControllerModel& m) { m.setBusyPolls (6); }, StateFinished,
          [] (const Outcome& run, const FileSections&) { EXPECT_EQ (countOf (run, CmdUpdateEnd), 7); } },
        { "answers one millisecond late", sectionsOf ({ 200, 62, 63 }, { true, true, true }),
          [] (ControllerModel& m) { m.setLatency (std::chrono::milliseconds (1)); }, StateFinished, nullptr },
    };

    for (const auto& c : cases)
    {
        passedOver = c.passedOver;
        const auto run = runWith (c.sections, c.configure);
        EXPECT_EQ (run.result, c.expected) << c.what << "\n" << model->logText();
        checkRun (run, c.sections, c.what);
        if (c.check)
        {
            SCOPED_TRACE (c.what);
            c.check (run, c.sections);
        }
    }
}

TEST_F (TransferProtocol, EqualVersionsStillStartAndFinish)
{
    const auto sections = sectionsOf ({ 100, 0, 20 }, { true, false, true });
    const auto run = runWith (sections, nullptr, bench::controllerProfile(), kFileVersion);
    EXPECT_EQ (run.result, StateFinished);
    checkRun (run, sections, "equal versions");
}

// Input reports of other lengths than the controller's 64 bytes: only the
// code and the value matter.
TEST_F (TransferProtocol, ShortInputReportsCarryingCodeAndValueDo)
{
    auto profile = bench::controllerProfile();
    profile.inputReportLength = 3; // report ID, code, value
    profile.inputValues = { bench::ValueCapability { 8, 2 } };
    const auto sections = sectionsOf ({ 130, 1, 62 }, { true, true, true });
    const auto run = runWith (sections, nullptr, profile);
    EXPECT_EQ (run.result, StateFinished) << model->logText();
    checkRun (run, sections, "short input reports");
}

TEST_F (TransferProtocol, StartReportCarriesVersionSizeAndTable)
{
    // A 100-byte section whose CRC is 0x1234: 98 pattern bytes and the two
    // that bring the CRC there.
    auto data = updfile::patternData (100, 9);
    bool found = false;
    for (int tail = 0; tail < 0x10000 && ! found; ++tail)
    {
        data[98] = uint8_t (tail >> 8);
        data[99] = uint8_t (tail);
        found = updfile::referenceCrc16 (data.data(), data.size()) == 0x1234;
    }
    ASSERT_TRUE (found);
    FileSections sections;
    sections.data = { data, {}, updfile::patternData (7, 2) };
    sections.flagged = { true, false, false };

    restart();
    auto layout = layoutOf (102, sections);
    layout.trailingBytes = 3;
    writeUpdateFile (layout);
    model = plugModel (1, 101);
    makeComponent();
    ASSERT_EQ (runTransfer(), StateFinished);

    const auto received = bench::receivedReports (1);
    ASSERT_FALSE (received.empty());
    const auto& start = received[0];
    ASSERT_EQ (start.size(), 65u);
    const std::vector<uint8_t> expected {
        0x00,                               // report ID
        0xF0, 0x00, 0x06, 0x60,             // command, version 102
        110, 0x00, 0x00,                    // total size: 100 + 7 + 3 bytes after the sections
        0x81, 0x64, 0x00, 0x00, 0x34, 0x12, // section 1: flagged, 100 bytes, CRC 0x1234
        0x02, 0x00, 0x00, 0x00, 0x00, 0x00, // section 2: empty
        0x03, 0x07, 0x00, 0x00,             // section 3: unflagged, 7 bytes ...
    };
    EXPECT_EQ (std::vector<uint8_t> (start.begin(), start.begin() + long (expected.size())), expected);
    const uint16_t crc3 = updfile::referenceCrc16 (sections.data[2].data(), 7);
    EXPECT_EQ (start[24], uint8_t (crc3));
    EXPECT_EQ (start[25], uint8_t (crc3 >> 8));
    EXPECT_EQ (std::vector<uint8_t> (start.begin() + 26, start.end()), std::vector<uint8_t> (39, 0x00));
    EXPECT_EQ (model->sectionImage (1), data);
    EXPECT_EQ (model->revision(), 102);
}

TEST_F (TransferProtocol, ReplugAfterTheUpdateShowsTheNewVersion)
{
    const auto sections = sectionsOf ({ 300, 62, 0 }, { true, true, false });
    const auto run = runWith (sections, nullptr);
    ASSERT_EQ (run.result, StateFinished);

    // The next run of the program sees the installed revision.
    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (bench::plugControllerModel (1, model));
    auto& mc = makeComponent();
    Probe::clickOk (mc);
    EXPECT_EQ (screen(), StateReady);
    EXPECT_EQ (Probe::deviceFirmware (mc), kFileVersion);
}

// The worker asks for the updating state before it sends the announce, and
// answers count only in that state: the announce's answer must reach the
// component after the state, also when another message was already waiting
// for the message thread as Start was clicked.
TEST_F (TransferProtocol, AnswerRightAfterStartCountsInTheUpdatingState)
{
    const auto sections = sectionsOf ({ 70, 0, 0 }, { true, false, false });
    writeUpdateFile (layoutOf (kFileVersion, sections));
    model = plugModel (1, 102);
    auto& mc = makeComponent();
    Probe::clickOk (mc);
    ASSERT_EQ (screen(), StateReady);
    flushMessages();

    ASSERT_TRUE (PostMessageA (nullptr, WM_NULL, 0, 0)); // waits for the message thread
    Probe::clickOk (mc);                                 // Start
    // Let the worker send the announce and the library queue its answer
    // before the message thread turns again.
    MSG waiting {};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    bool queued = false;
    while (! queued && std::chrono::steady_clock::now() < limit)
    {
        queued = PeekMessageA (&waiting, nullptr, HidUtil::kMsgInputReport, HidUtil::kMsgInputReport, PM_NOREMOVE) != 0;
        if (! queued)
            std::this_thread::yield();
    }
    ASSERT_TRUE (queued) << "the answer to the announce came";

    ASSERT_TRUE (pumpUntil ([&] { return screen() >= StateFinished && ! Probe::workerRunning (mc); }));
    EXPECT_EQ (screen(), StateFinished) << model->logText();
    EXPECT_TRUE (model->installed());
}

// Only the controller can pass a section over. The wake-up that a removal or
// an arrival gives the worker at a section start ends the data phase, also
// when the controller is back before the worker goes on: the controller here
// trusts the updater and says done to whatever it got.
TEST_F (TransferProtocol, OnlyTheControllersOwnAnswerPassesASectionOver)
{
    const auto sections = sectionsOf ({ 70, 70, 70 }, { true, true, true });
    struct Case
    {
        const char* what;
        bench::Fault fault;
        bool replug;
        int expected;
    };
    const Case cases[] = {
        { "unplugged at the section start and plugged back", { FaultKind::Unplug }, true, StateFailed },
        { "unplugged at the section start", { FaultKind::Unplug }, false, StateFailed },
        { "a refusal of its own passes the section over", { FaultKind::WrongCode, bench::kAnsRefused }, false,
          StateFinished },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Back on the same port once the program has seen it leave.
        bool replugged = false;
        duringRun = [&]
        {
            if (c.replug && ! replugged && ! model->isPlugged()
                && Probe::linkState (*component) == HidCtrl::LinkNone)
                replugged = bench::plugControllerModel (1, model);
        };
        const auto run = runWith (sections, [&] (ControllerModel& m)
        {
            m.setRefusesIncompleteUpdate (false);
            m.setFault (ExchangePoint::sectionStart (1), c.fault);
        });
        duringRun = nullptr;
        EXPECT_EQ (replugged, c.replug);
        ASSERT_EQ (run.result, c.expected) << model->logText();
        if (c.expected == StateFailed)
        {
            const auto commands = commandsAfter (*model, -1); // across both pluggings
            EXPECT_FALSE (run.finishedSeen);
            EXPECT_EQ (std::count (commands.begin(), commands.end(), CmdSectionStart), 1) << model->logText();
            EXPECT_EQ (std::count (commands.begin(), commands.end(), CmdSectionData), 0);
        }
        else
        {
            EXPECT_TRUE (dataReportsOf (run, 1).empty());
            EXPECT_EQ (model->sectionImage (2), sections.data[1]);
            EXPECT_EQ (model->sectionImage (3), sections.data[2]);
        }
    }
}

// A controller busy for ever is given up on once its percentage has stood
// still for the limit; while it still rises it is polled on, also for
// longer than the limit.
TEST_F (TransferProtocol, FinishPollGivesUpOnlyOnABusyControllerThatStandsStill)
{
    timings.busyLimitMs = 1000;
    timings.pollPauseMs = 150; // the rise from 91 to 99 takes longer than the limit
    const auto sections = sectionsOf ({ 10, 0, 0 }, { true, false, false });
    std::optional<std::chrono::microseconds> failedSeenAt; // on the model's clock
    duringRun = [&]
    {
        if (screen() == StateFailed && ! failedSeenAt)
            failedSeenAt = model->sinceMade();
    };
    const auto run = runWith (sections, [] (ControllerModel& m)
    {
        m.setRefusesIncompleteUpdate (false);
        m.setBusyPolls (-1);
    });
    duringRun = nullptr;
    EXPECT_EQ (run.result, StateFailed) << model->logText();
    EXPECT_FALSE (run.finishedSeen);

    // The busy answers' values, and when the polls went out.
    std::vector<int> busyValues;
    std::vector<std::chrono::microseconds> pollTimes;
    for (const auto& r : model->log())
    {
        if (r.direction == bench::ExchangeRecord::ToController && r.bytes.size() > 1 && r.bytes[1] == CmdUpdateEnd)
            pollTimes.push_back (r.at);
        if (r.direction == bench::ExchangeRecord::FromController && r.bytes.size() > 2 && r.bytes[1] == AnsBusy)
            busyValues.push_back (r.bytes[2]);
    }
    ASSERT_FALSE (busyValues.empty());
    const auto firstTop = std::find (busyValues.begin(), busyValues.end(), busyValues.back());
    const auto risingPolls = size_t (firstTop - busyValues.begin());
    EXPECT_GE (risingPolls, 8u) << "polled through the whole rise";
    ASSERT_EQ (pollTimes.size(), busyValues.size());
    const auto risingFor = pollTimes[risingPolls] - pollTimes.front();
    EXPECT_GT (risingFor, std::chrono::milliseconds (timings.busyLimitMs)) << "the rise outlasted the limit";
    // The failed screen comes after the worker gave up, and the worker sees
    // each answer later than the controller sends it, never earlier.
    ASSERT_TRUE (failedSeenAt.has_value());
    EXPECT_GT (*failedSeenAt - pollTimes[risingPolls], std::chrono::milliseconds (timings.busyLimitMs))
        << "not given up before the limit";
}

// A controller that left and did not come back takes no report: the finish
// poll the link refuses is not waited for, so the failed screen follows the
// removal at once. The answer times here are far beyond the pump's limit: a
// wait for an answer that cannot come would fail the run.
TEST_F (TransferProtocol, AReportTheLinkRefusesIsNotWaitedFor)
{
    timings.answerTimeoutMs = 120000;
    timings.chunkTimeoutMs = 120000;
    const auto sections = sectionsOf ({ 200, 70, 0 }, { true, true, false });
    const std::pair<const char*, ExchangePoint> points[] = {
        { "section start", ExchangePoint::sectionStart (2) },
        { "chunk", ExchangePoint::chunk (1, 1) },
        { "last chunk", ExchangePoint::lastChunk (2) },
        { "finish poll", ExchangePoint::finishPoll (1) },
    };
    for (const auto& [what, point] : points)
    {
        SCOPED_TRACE (what);
        // A lambda may not capture a structured binding before C++20.
        const ExchangePoint where = point;
        Watchdog watchdog (std::chrono::seconds (60), "a transfer whose controller left");
        const auto run = runWith (sections, [&] (ControllerModel& m)
        {
            m.setRefusesIncompleteUpdate (false);
            m.setFault (where, { FaultKind::Unplug });
        });
        ASSERT_EQ (run.result, StateFailed) << model->logText();
        EXPECT_FALSE (run.finishedSeen);
        int left = -1;
        for (const auto& r : model->log())
            if (r.direction == bench::ExchangeRecord::ToController && r.note.find ("fault: unplug") != std::string::npos)
                left = r.exchange;
        ASSERT_GE (left, 0) << model->logText();
        EXPECT_EQ (model->exchangeCount(), left + 1) << "nothing reached it after it left\n" << model->logText();
        EXPECT_FALSE (model->installed());
    }
}
