// A controller that fails at one exchange of the transfer, for every
// exchange and every way of failing: the program must end on the failed
// screen, never on the complete one, and end the update on the controller
// exactly when the controller had accepted its announce.
#include "TransferBench.h"

using namespace transfertest;
using namespace transfer;
using bench::ControllerModel;
using bench::ExchangePoint;
using bench::FaultKind;

namespace
{
struct Exchange
{
    const char* name;
    ExchangePoint where;
};

void PrintTo (const Exchange& exchange, std::ostream* out) { *out << exchange.name; }

struct FaultColumn
{
    const char* name;
    bench::Fault fault;
};

// Section 1 has four chunks, so a first, a middle and a last one.
FileSections faultFirmware()
{
    FileSections s;
    s.data[0] = updfile::patternData (200, 21);
    s.data[1] = updfile::patternData (62, 22);
    s.data[2] = updfile::patternData (10, 23);
    return s;
}

// Every exchange of a run with three flagged sections and two busy polls.
const Exchange kExchanges[] = {
    { "announce", ExchangePoint::announce() },
    { "sectionStart1", ExchangePoint::sectionStart (1) },
    { "sectionStart2", ExchangePoint::sectionStart (2) },
    { "sectionStart3", ExchangePoint::sectionStart (3) },
    { "firstChunk", ExchangePoint::chunk (1, 0) },
    { "middleChunk", ExchangePoint::chunk (1, 1) },
    { "lastChunkOfASection", ExchangePoint::lastChunk (1) },
    { "lastChunkOfTheLastSection", ExchangePoint::lastChunk (3) },
    { "firstFinishPoll", ExchangePoint::finishPoll (0) },
    { "finishPollThatWouldSayDone", ExchangePoint::finishPoll (2) },
};

// One row of the table per test, so that each stays well inside the test
// runner's time limit also under the sanitizers.
class TransferFaults : public TransferBench, public ::testing::WithParamInterface<Exchange>
{
};
} // namespace

TEST_P (TransferFaults, EveryFaultEndsFailed)
{
    const Exchange& exchange = GetParam();
    const std::vector<FaultColumn> faults {
        { "no answer", { FaultKind::NoAnswer } },
        { "wrong code", { FaultKind::WrongCode, bench::kAnsRefused } },
        { "unplug", { FaultKind::Unplug } },
    };
    const auto firmware = faultFirmware();

    for (const auto& column : faults)
    {
        const std::string what = std::string (exchange.name) + " x " + column.name;
        SCOPED_TRACE (what);
        restart();
        writeUpdateFile (specOf (111, firmware));
        auto model = std::make_shared<ControllerModel> (102);
        model->setBusyPolls (2);
        model->setFault (exchange.where, column.fault);
        // A wrong code to a section start passes the section over; the
        // controller then refuses to finish without it. Everywhere else it
        // says done all the same, so that only the program's own checks
        // stand between the fault and the complete screen.
        const bool startRefused = exchange.where.kind == bench::ExchangeKind::SectionStart
                                  && column.fault.kind == FaultKind::WrongCode;
        model->setRefusesIncompleteUpdate (startRefused);
        ASSERT_TRUE (bench::plugControllerModel (1, model));
        makeComponent();

        bool finishedSeen = false;
        watch = [&] { finishedSeen |= screen() == StateFinished; };
        const int result = runTransfer();
        watch = nullptr;

        EXPECT_EQ (result, StateFailed) << model->logText();
        EXPECT_FALSE (finishedSeen);
        EXPECT_FALSE (model->installed());
        EXPECT_EQ (model->revision(), 102);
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

        const auto commands = commandsOf (bench::receivedReports (1));
        const bool announceAccepted = exchange.where.kind != bench::ExchangeKind::Announce;
        if (! announceAccepted)
            EXPECT_EQ (commands, std::vector<uint8_t> { CmdUpdateStart }) << "nothing follows a refused announce";
        else if (column.fault.kind == FaultKind::Unplug)
            EXPECT_EQ (int (commands.size()), hit + 1) << "nothing reaches a controller that left";
        else
        {
            EXPECT_GT (std::count (commands.begin(), commands.end(), CmdUpdateEnd), 0)
                << "an accepted announce is always ended";
            // After a failed chunk or a section start without answer, no more data.
            const bool dataPhaseEnds = exchange.where.kind == bench::ExchangeKind::Chunk
                                       || (exchange.where.kind == bench::ExchangeKind::SectionStart
                                           && column.fault.kind == FaultKind::NoAnswer);
            if (dataPhaseEnds)
            {
                ASSERT_GT (int (commands.size()), hit + 1);
                EXPECT_EQ (commands[size_t (hit + 1)], CmdUpdateEnd);
                EXPECT_EQ (std::count (commands.begin() + hit + 1, commands.end(), CmdSectionData), 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AtEveryExchange, TransferFaults, ::testing::ValuesIn (kExchanges),
                          [] (const ::testing::TestParamInfo<Exchange>& info) { return std::string (info.param.name); });
