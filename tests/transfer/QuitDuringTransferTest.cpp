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
