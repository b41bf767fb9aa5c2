// Ending the program while the worker waits for the controller: the wait
// ends at once with an empty answer, the worker ends the update on the
// controller and stops, and the program's end does not hang.
#include "WholeTransferFixture.h"

using namespace transfertest;
using namespace transfer;
using Probe = MainComponentProbe;
using bench::ControllerModel;
using bench::ExchangePoint;
using bench::FaultKind;

namespace
{
class QuitDuringTransfer : public WholeTransferFixture
{
protected:
    // The worker would wait two minutes for a chunk's answer: only the quit
    // can end that wait within the watchdog's limit.
    static TransferTimings quitTimings()
    {
        TransferTimings t;
        t.answerTimeoutMs = shortTimings().answerTimeoutMs;
        t.chunkTimeoutMs = 120000;
        t.pollPauseMs = 2;
        return t;
    }
};
} // namespace

TEST_F (QuitDuringTransfer, WorkerWakesEndsTheUpdateAndStops)
{
    enum WaitsFor
    {
        chunkAnswer,
        endlessBusy
    };
    enum Quit
    {
        closeProgram,
        destructor // the system's quit during the transfer
    };
    struct Case
    {
        WaitsFor waits;
        Quit quit;
    };
    FileSections firmware;
    firmware.data = { updfile::patternData (200, 31), updfile::patternData (5, 32), {} };
    firmware.flagged = { true, true, false };

    for (const auto& c : { Case { chunkAnswer, closeProgram }, Case { chunkAnswer, destructor },
                           Case { endlessBusy, closeProgram }, Case { endlessBusy, destructor } })
    {
        SCOPED_TRACE (std::string (c.waits == chunkAnswer ? "chunk answer" : "endless busy")
                      + (c.quit == closeProgram ? ", closeProgram" : ", destructor"));
        restart();
        writeUpdateFile (layoutOf (120, firmware));
        auto model = std::make_shared<ControllerModel> (102);
        constexpr int kWaitedChunk = 3; // announce, section start, chunk 0, then chunk 1
        if (c.waits == chunkAnswer)
            model->setFault (ExchangePoint::chunk (1, 1), { FaultKind::NoAnswer });
        else
            model->setBusyPolls (-1);
        ASSERT_TRUE (bench::plugControllerModel (1, model));
        auto& mc = makeComponent (quitTimings());
        Probe::clickOk (mc);
        ASSERT_EQ (screen(), StateReady);
        Probe::clickOk (mc); // Start

        if (c.waits == chunkAnswer)
            ASSERT_TRUE (pumpUntil ([&] { return model->exchangeCount() > kWaitedChunk; }));
        else
            ASSERT_TRUE (pumpUntil ([&]
            {
                const auto commands = commandsOf (bench::receivedReports (1));
                return std::count (commands.begin(), commands.end(), CmdUpdateEnd) >= 5;
            })) << "polled again and again";
        ASSERT_EQ (screen(), StateUpdating);
        ASSERT_TRUE (Probe::workerRunning (mc));
        const size_t receivedBefore = bench::receivedReports (1).size();

        {
            Watchdog watchdog (std::chrono::seconds (60), "ending the program during the transfer");
            if (c.quit == closeProgram)
                mc.closeProgram();
            else
                component.reset();
        }

        if (c.quit == closeProgram)
        {
            EXPECT_EQ (quitRequests, 1);
            EXPECT_FALSE (Probe::workerRunning (mc));
            EXPECT_EQ (Probe::updateState (mc), StateFailed) << "the worker's last request";
        }
        const auto commands = commandsOf (bench::receivedReports (1));
        if (c.waits == chunkAnswer)
        {
            ASSERT_GT (commands.size(), size_t (kWaitedChunk + 1)) << model->logText();
            EXPECT_EQ (commands[kWaitedChunk + 1], CmdUpdateEnd) << "woken: on to the finish poll";
            EXPECT_EQ (std::count (commands.begin() + kWaitedChunk + 1, commands.end(), CmdSectionData), 0);
        }
        else
        {
            EXPECT_LE (commands.size(), receivedBefore + 1) << "at most the poll that was under way";
        }
        EXPECT_FALSE (model->installed());
    }
}

// The system's request to end during the transfer leaves the message loop
// running: the worker ends the update with a finish poll whose answer still
// arrives through the loop, and only then does the program end. The last
// screen is not shown. The chunk's answer time is far beyond the pump's
// limit, so a quit that waited for it would fail the run.
TEST_F (QuitDuringTransfer, SystemQuitEndsTheUpdateWithTheLoopRunning)
{
    using namespace std::chrono_literals;
    enum WaitsFor
    {
        announceAnswer, // the controller takes its time to accept the announce
        chunkAnswer,    // the controller never answers a chunk
        pollAnswer      // the controller is busy for ever and slow to say so
    };
    FileSections firmware;
    firmware.data = { updfile::patternData (200, 41), updfile::patternData (5, 42), {} };
    firmware.flagged = { true, true, false };

    for (const WaitsFor waits : { announceAnswer, chunkAnswer, pollAnswer })
    {
        SCOPED_TRACE (waits == announceAnswer ? "announce answer" : waits == chunkAnswer ? "chunk answer" : "poll answer");
        restart();
        writeUpdateFile (layoutOf (120, firmware));
        auto model = std::make_shared<ControllerModel> (102);
        model->setRefusesIncompleteUpdate (false);
        if (waits == announceAnswer)
            model->setLatency (400ms);
        else if (waits == chunkAnswer)
            model->setFault (ExchangePoint::chunk (1, 1), { FaultKind::NoAnswer });
        else
        {
            model->setBusyPolls (-1);
            model->setLatency (200ms);
        }
        ASSERT_TRUE (bench::plugControllerModel (1, model));
        auto timings = quitTimings();
        timings.answerTimeoutMs = 120000;
        auto& mc = makeComponent (timings);
        Probe::clickOk (mc);
        ASSERT_EQ (screen(), StateReady);
        Probe::clickOk (mc); // Start

        const auto sentCount = [&] (uint8_t command)
        {
            const auto commands = commandsOf (bench::receivedReports (1));
            return std::count (commands.begin(), commands.end(), command);
        };
        // The worker asks for the updating screen before its first report;
        // the screen follows once the message thread has turned.
        if (waits == announceAnswer)
            ASSERT_TRUE (pumpUntil ([&] { return model->exchangeCount() == 1 && screen() == StateUpdating; }));
        else if (waits == chunkAnswer) // announce, start, chunks 0 and 1
            ASSERT_TRUE (pumpUntil ([&] { return model->exchangeCount() == 4 && screen() == StateUpdating; }));
        else
            ASSERT_TRUE (pumpUntil ([&] { return sentCount (CmdUpdateEnd) >= 3 && screen() == StateUpdating; }));
        const int asked = model->exchangeCount();

        int quits = 0;
        bool workerGoneAtQuit = false;
        mc.systemQuitRequested ([&]
        {
            ++quits;
            workerGoneAtQuit = ! Probe::workerRunning (mc);
        });
        EXPECT_EQ (quits, 0) << "the worker still runs: the program waits for it";
        EXPECT_TRUE (pumpUntil ([&] { return quits > 0; })) << model->logText();
        EXPECT_EQ (quits, 1);
        EXPECT_TRUE (workerGoneAtQuit);
        EXPECT_EQ (screen(), StateUpdating) << "no last screen while the program ends";

        // The controller heard the end of the update, and its answer was read.
        const auto log = model->log();
        ASSERT_FALSE (log.empty());
        EXPECT_EQ (log.back().direction, bench::ExchangeRecord::FromController) << model->logText();
        const auto commands = commandsOf (bench::receivedReports (1));
        ASSERT_FALSE (commands.empty());
        EXPECT_EQ (commands.back(), CmdUpdateEnd);
        if (waits == announceAnswer)
            EXPECT_EQ (commands, (std::vector<uint8_t> { CmdUpdateStart, CmdUpdateEnd })) << "accepted, then ended";
        else if (waits == chunkAnswer)
            EXPECT_EQ (model->exchangeCount(), asked + 1) << "one finish poll\n" << model->logText();
        else
            EXPECT_LE (model->exchangeCount(), asked + 1) << "at most the poll under way\n" << model->logText();
        EXPECT_FALSE (model->installed());

        // A second request while nothing runs ends at once.
        mc.systemQuitRequested ([&] { ++quits; });
        EXPECT_EQ (quits, 2);
    }
}
