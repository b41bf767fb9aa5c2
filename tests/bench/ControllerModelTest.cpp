// The controller model on its own: driven report by report with the
// updater's own report builders, its answers caught by a recording sink.
#include "bench/ControllerModel.h"

#include "UpdateFileBuilder.h"
#include "update/TransferReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

using namespace transfer;
using bench::ControllerModel;
using bench::ExchangePoint;
using bench::Fault;
using bench::FaultKind;

namespace
{
struct Delivered
{
    std::chrono::milliseconds delay;
    bench::Report report;
};

class RecordingSink final : public bench::InputSink
{
public:
    void deliver (const unsigned char* report, size_t length) override
    {
        answers.push_back ({ std::chrono::milliseconds (0), bench::Report (report, report + length) });
    }
    void deliverAfter (std::chrono::milliseconds delay, bench::Report report) override
    {
        answers.push_back ({ delay, std::move (report) });
    }
    std::vector<Delivered> answers;
};

struct Code
{
    uint8_t code;
    uint8_t value;
};

// Drives one model the way the worker does, one report and one answer at a time.
class Driver
{
public:
    explicit Driver (std::shared_ptr<ControllerModel> m) : model (std::move (m)) {}

    // Sends the program's 64 bytes behind report ID 0; the answer, if one came.
    std::optional<Code> send (const uint8_t* report64)
    {
        bench::Report wire (1 + kReportLength, 0);
        std::copy (report64, report64 + kReportLength, wire.begin() + 1);
        return sendWire (wire);
    }
    std::optional<Code> sendWire (const bench::Report& wire)
    {
        const size_t before = sink.answers.size();
        model->onOutputReport (wire.data(), wire.size(), sink);
        if (sink.answers.size() == before)
            return std::nullopt;
        EXPECT_EQ (sink.answers.size(), before + 1) << "one answer per report";
        const auto& r = sink.answers.back().report;
        EXPECT_EQ (r.size(), 65u);
        EXPECT_EQ (r[0], 0) << "report ID";
        return Code { r[1], r[2] };
    }

    std::optional<Code> announce (int version, const SectionTable& table, int totalSize)
    {
        uint8_t r[kReportLength];
        buildUpdateStart (r, version, totalSize, table);
        return send (r);
    }
    std::optional<Code> sectionStart (int k)
    {
        uint8_t r[kReportLength];
        buildSectionStart (r, k);
        return send (r);
    }
    std::optional<Code> chunk (int k, const std::vector<unsigned char>& data, int j)
    {
        uint8_t r[kReportLength];
        buildSectionData (r, k, data.data(), int (data.size()), j);
        return send (r);
    }
    std::optional<Code> poll()
    {
        uint8_t r[kReportLength];
        buildUpdateEnd (r);
        return send (r);
    }

    std::shared_ptr<ControllerModel> model;
    RecordingSink sink;
};

struct Firmware
{
    std::array<std::vector<unsigned char>, 3> data;
    std::array<bool, 3> flagged { true, true, true };

    SectionTable table() const
    {
        SectionTable t;
        for (size_t i = 0; i < 3; ++i)
        {
            t.length[i] = int (data[i].size());
            t.crc[i] = updfile::referenceCrc16 (data[i].data(), data[i].size());
            t.update[i] = flagged[i];
        }
        return t;
    }
    int totalSize() const { return int (data[0].size() + data[1].size() + data[2].size()); }
};

Firmware threeSections()
{
    Firmware f;
    f.data[0] = updfile::patternData (130, 1); // three chunks, the last with 6 bytes
    f.data[1] = updfile::patternData (62, 2);  // one full chunk
    f.data[2] = updfile::patternData (1, 3);   // one byte
    return f;
}

// Runs the whole protocol as the worker does, answers checked on the way.
// Returns every percentage the model sent.
std::vector<int> runWholeUpdate (Driver& d, const Firmware& f, int version)
{
    std::vector<int> percents;
    auto a = d.announce (version, f.table(), f.totalSize());
    EXPECT_TRUE (a && a->code == AnsStartAccepted);
    for (int k = 1; k <= 3; ++k)
    {
        if (! f.flagged[size_t (k - 1)])
            continue;
        a = d.sectionStart (k);
        EXPECT_TRUE (a && a->code == AnsReady) << "section " << k;
        const int chunks = chunkCount (int (f.data[size_t (k - 1)].size()));
        for (int j = 0; j < chunks; ++j)
        {
            a = d.chunk (k, f.data[size_t (k - 1)], j);
            EXPECT_TRUE (a.has_value());
            if (! a)
                return percents;
            EXPECT_EQ (a->code, j == chunks - 1 ? AnsSectionEndA : AnsReady) << "section " << k << " chunk " << j;
            percents.push_back (a->value);
        }
    }
    for (int n = 0; n < 100; ++n)
    {
        a = d.poll();
        EXPECT_TRUE (a && (a->code == AnsBusy || a->code == AnsDone));
        if (! a)
            break;
        percents.push_back (a->value);
        if (a->code == AnsDone)
            break;
    }
    return percents;
}
} // namespace

TEST (ControllerModel, WholeUpdateIsAnsweredCheckedAndInstalled)
{
    auto model = std::make_shared<ControllerModel> (102);
    Driver d (model);
    const auto f = threeSections();

    const auto percents = runWholeUpdate (d, f, 103);

    ASSERT_FALSE (percents.empty());
    EXPECT_TRUE (std::is_sorted (percents.begin(), percents.end())) << "percentages never go down";
    EXPECT_EQ (percents.back(), 100);
    EXPECT_LT (percents.front(), 100);
    EXPECT_TRUE (model->installed());
    EXPECT_EQ (model->revision(), 103);
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_EQ (model->sectionImage (k), f.data[size_t (k - 1)]) << "section " << k;
        EXPECT_TRUE (model->sectionComplete (k));
    }
    EXPECT_TRUE (model->violations().empty()) << ::testing::PrintToString (model->violations());

    const auto table = model->announced();
    ASSERT_TRUE (table.has_value());
    EXPECT_EQ (table->version, 103);
    EXPECT_EQ (table->totalSize, f.totalSize());
    EXPECT_EQ (table->sections[0].length, 130);
    EXPECT_EQ (table->sections[0].crc, updfile::referenceCrc16 (f.data[0].data(), 130));
}

TEST (ControllerModel, UnflaggedAndEmptySectionsAndNoSectionAtAll)
{
    auto f = threeSections();
    f.flagged = { false, true, false };
    f.data[1].clear(); // flagged and empty: started, no data
    auto model = std::make_shared<ControllerModel> (100);
    Driver d (model);
    runWholeUpdate (d, f, 104);
    EXPECT_TRUE (model->installed());
    EXPECT_EQ (model->revision(), 104);
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE (model->sectionImage (k).empty()) << k;
    EXPECT_TRUE (model->violations().empty()) << ::testing::PrintToString (model->violations());

    f.flagged = { false, false, false };
    auto none = std::make_shared<ControllerModel> (100);
    Driver e (none);
    runWholeUpdate (e, f, 105);
    EXPECT_TRUE (none->installed());
    EXPECT_EQ (none->revision(), 105);
}

TEST (ControllerModel, BusyPollsRiseThenDone)
{
    struct Case
    {
        int busy;
        int expectedBusyAnswers;
    };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 5, 5 } })
    {
        auto model = std::make_shared<ControllerModel>();
        model->setBusyPolls (c.busy);
        Driver d (model);
        Firmware f;
        f.flagged = { false, false, false };
        d.announce (102, f.table(), 1);
        int busy = 0;
        int lastValue = 0;
        for (;;)
        {
            const auto a = d.poll();
            ASSERT_TRUE (a.has_value());
            EXPECT_GE (a->value, lastValue);
            lastValue = a->value;
            if (a->code == AnsDone)
                break;
            ASSERT_EQ (a->code, AnsBusy);
            EXPECT_LT (a->value, 100);
            ASSERT_LE (++busy, c.busy) << "too many busy answers";
        }
        EXPECT_EQ (busy, c.expectedBusyAnswers);
        EXPECT_EQ (lastValue, 100);
    }

    auto forever = std::make_shared<ControllerModel>();
    forever->setBusyPolls (-1);
    Driver d (forever);
    Firmware f;
    f.flagged = { false, false, false };
    d.announce (102, f.table(), 1);
    for (int n = 0; n < 200; ++n)
    {
        const auto a = d.poll();
        ASSERT_TRUE (a && a->code == AnsBusy) << "poll " << n;
        EXPECT_LE (a->value, 99);
    }
    EXPECT_FALSE (forever->installed());
}

// Reports the controller refuses by itself, each with the refusal code and a
// recorded violation, and no installation afterwards.
TEST (ControllerModel, RefusesWhatBreaksTheProtocol)
{
    const auto f = threeSections();
    struct Case
    {
        const char* what;
        std::function<std::optional<Code> (Driver&)> act;
    };
    const std::vector<Case> cases {
        { "poll before any announce", [] (Driver& d) { return d.poll(); } },
        { "section start before any announce", [] (Driver& d) { return d.sectionStart (1); } },
        { "sections longer than the total size",
          [&] (Driver& d) { return d.announce (102, f.table(), f.totalSize() - 1); } },
        { "section start of an unflagged section",
          [&] (Driver& d)
          {
              auto g = f;
              g.flagged[1] = false;
              d.announce (102, g.table(), g.totalSize());
              return d.sectionStart (2);
          } },
        { "section out of order",
          [&] (Driver& d)
          {
              d.announce (102, f.table(), f.totalSize());
              d.sectionStart (2);
              d.chunk (2, f.data[1], 0);
              return d.sectionStart (1);
          } },
        { "chunk without a section start",
          [&] (Driver& d)
          {
              d.announce (102, f.table(), f.totalSize());
              return d.chunk (1, f.data[0], 0);
          } },
        { "chunk of another section",
          [&] (Driver& d)
          {
              d.announce (102, f.table(), f.totalSize());
              d.sectionStart (1);
              return d.chunk (2, f.data[1], 0);
          } },
        { "data that does not match the CRC",
          [&] (Driver& d)
          {
              d.announce (102, f.table(), f.totalSize());
              d.sectionStart (2);
              auto wrong = f.data[1];
              wrong[30] ^= 0x01;
              return d.chunk (2, wrong, 0);
          } },
        { "unknown command",
          [] (Driver& d)
          {
              uint8_t r[kReportLength] {};
              r[0] = 0xF4;
              return d.send (r);
          } },
    };
    for (const auto& c : cases)
    {
        auto model = std::make_shared<ControllerModel>();
        Driver d (model);
        const auto a = c.act (d);
        ASSERT_TRUE (a.has_value()) << c.what;
        EXPECT_EQ (a->code, bench::kAnsRefused) << c.what;
        EXPECT_FALSE (model->violations().empty()) << c.what;
    }
}

TEST (ControllerModel, PaddingOtherThanFfIsAViolation)
{
    const auto f = threeSections();
    auto model = std::make_shared<ControllerModel>();
    Driver d (model);
    d.announce (102, f.table(), f.totalSize());
    d.sectionStart (3);
    uint8_t r[kReportLength];
    buildSectionData (r, 3, f.data[2].data(), 1, 0);
    r[2 + 1] = 0x00; // first padding byte
    d.send (r);
    EXPECT_FALSE (model->violations().empty());
    d.poll();
    d.poll();
    d.poll();
    EXPECT_FALSE (model->installed());
}

TEST (ControllerModel, WrongReportLengthOrIdIsNotTaken)
{
    auto model = std::make_shared<ControllerModel>();
    Driver d (model);
    uint8_t r[kReportLength];
    buildUpdateEnd (r);
    bench::Report shortWire (r, r + kReportLength); // no report ID in front
    EXPECT_FALSE (d.sendWire (shortWire).has_value());
    bench::Report wrongId (65, 0);
    wrongId[0] = 1;
    EXPECT_FALSE (d.sendWire (wrongId).has_value());
    EXPECT_EQ (model->violations().size(), 2u);
}

// A model that leaves its log to the listener holds none of it, yet the
// listener hears every record whole (notes included) and the violations stay.
TEST (ControllerModel, LogLeftToTheListenerIsHeardWholeAndNotHeld)
{
    const auto f = threeSections();
    auto model = std::make_shared<ControllerModel>();
    model->setKeepsLog (false);
    std::vector<bench::ExchangeRecord> heard;
    model->setRecordListener ([&] (const bench::ExchangeRecord& r) { heard.push_back (r); });
    Driver d (model);
    d.announce (102, f.table(), f.totalSize());
    d.sectionStart (3);
    uint8_t r[kReportLength];
    buildSectionData (r, 3, f.data[2].data(), 1, 0);
    r[2 + 1] = 0x00; // first padding byte
    d.send (r);

    EXPECT_TRUE (model->log().empty());
    EXPECT_EQ (model->violations().size(), 1u) << ::testing::PrintToString (model->violations());
    std::vector<std::pair<bench::ExchangeRecord::Direction, int>> reports;
    for (const auto& record : heard)
        if (record.direction != bench::ExchangeRecord::Event)
            reports.emplace_back (record.direction, record.exchange);
    const std::vector<std::pair<bench::ExchangeRecord::Direction, int>> expected {
        { bench::ExchangeRecord::ToController, 0 }, { bench::ExchangeRecord::FromController, 0 },
        { bench::ExchangeRecord::ToController, 1 }, { bench::ExchangeRecord::FromController, 1 },
        { bench::ExchangeRecord::ToController, 2 }, { bench::ExchangeRecord::FromController, 2 },
    };
    EXPECT_EQ (reports, expected);
    ASSERT_FALSE (heard.empty());
    EXPECT_EQ (heard.front().note, "announce") << "a report's note is set before it is heard";
}

TEST (ControllerModel, FaultsChangeTheAnswerAtTheirExchange)
{
    const auto f = threeSections(); // exchanges: 0 announce, 1 start 1, 2-4 chunks, 5 start 2, 6 chunk, 7 start 3, 8 chunk, 9.. polls
    struct Case
    {
        const char* what;
        ExchangePoint where;
        Fault fault;
        int exchange;                 // the exchange it must hit
        std::optional<uint8_t> code;  // the answer there, none for no answer
        bool installs;
    };
    const std::vector<Case> cases {
        { "no answer to the announce", ExchangePoint::announce(), { FaultKind::NoAnswer }, 0, std::nullopt, false },
        { "wrong code to a section start", ExchangePoint::sectionStart (2), { FaultKind::WrongCode, 0xFD }, 5, 0xFD,
          false },
        { "wrong code to the middle chunk", ExchangePoint::chunk (1, 1), { FaultKind::WrongCode, AnsSectionEndA }, 3,
          AnsSectionEndA, false },
        { "section end B to a last chunk", ExchangePoint::lastChunk (1), { FaultKind::SectionEndB }, 4,
          AnsSectionEndB, true },
        { "section end B leaves chunks that are not last alone", ExchangePoint::chunk (1, 0),
          { FaultKind::SectionEndB }, 2, AnsReady, true },
        { "pass over section 3", ExchangePoint::sectionStart (3), { FaultKind::PassOver }, 7,
          bench::kAnsPassOver, true },
        { "by number: no answer to exchange 6", ExchangePoint::exchange (6), { FaultKind::NoAnswer }, 6,
          std::nullopt, false },
        { "second finish poll", ExchangePoint::finishPoll (1), { FaultKind::WrongCode, 0x00 }, 10, 0x00, false },
    };
    for (const auto& c : cases)
    {
        auto model = std::make_shared<ControllerModel>();
        model->setBusyPolls (2);
        model->setFault (c.where, c.fault);
        Driver d (model);
        std::vector<std::optional<Code>> answers;
        const bool passOver3 = c.fault.kind == FaultKind::PassOver;
        answers.push_back (d.announce (107, f.table(), f.totalSize()));
        for (int k = 1; k <= 3; ++k)
        {
            answers.push_back (d.sectionStart (k));
            if (passOver3 && k == 3)
                continue;
            const auto& data = f.data[size_t (k - 1)];
            for (int j = 0; j < chunkCount (int (data.size())); ++j)
                answers.push_back (d.chunk (k, data, j));
        }
        for (int n = 0; n < 3; ++n)
            answers.push_back (d.poll());

        ASSERT_GT (answers.size(), size_t (c.exchange)) << c.what;
        const auto& hit = answers[size_t (c.exchange)];
        EXPECT_EQ (hit.has_value(), c.code.has_value()) << c.what;
        if (hit && c.code)
        {
            EXPECT_EQ (hit->code, *c.code) << c.what;
        }
        for (size_t i = 0; i < answers.size(); ++i)
        {
            if (int (i) != c.exchange)
            {
                EXPECT_TRUE (answers[i].has_value()) << c.what << ": exchange " << i << " still answered";
            }
        }
        EXPECT_EQ (model->installed(), c.installs) << c.what;
        EXPECT_EQ (model->revision(), c.installs ? 107 : 102) << c.what;
        if (passOver3)
        {
            EXPECT_TRUE (model->sectionImage (3).empty());
        }
    }
}

TEST (ControllerModel, WrongCodeKeepsTheValueOfTheRightAnswer)
{
    const auto f = threeSections();
    auto plain = std::make_shared<ControllerModel>();
    auto faulty = std::make_shared<ControllerModel>();
    faulty->setFault (ExchangePoint::chunk (1, 1), { FaultKind::WrongCode, 0xEE });
    Driver p (plain), q (faulty);
    for (Driver* d : { &p, &q })
    {
        d->announce (102, f.table(), f.totalSize());
        d->sectionStart (1);
        d->chunk (1, f.data[0], 0);
    }
    const auto right = p.chunk (1, f.data[0], 1);
    const auto wrong = q.chunk (1, f.data[0], 1);
    ASSERT_TRUE (right && wrong);
    EXPECT_EQ (wrong->code, 0xEE);
    EXPECT_EQ (wrong->value, right->value);
    EXPECT_GT (right->value, 0);
}

TEST (ControllerModel, LatencyDeliversThroughTheTimer)
{
    auto model = std::make_shared<ControllerModel>();
    model->setLatency (std::chrono::milliseconds (1));
    Driver d (model);
    Firmware f;
    f.flagged = { false, false, false };
    d.announce (102, f.table(), 1);
    ASSERT_EQ (d.sink.answers.size(), 1u);
    EXPECT_EQ (d.sink.answers[0].delay, std::chrono::milliseconds (1));
    EXPECT_EQ (d.sink.answers[0].report[1], AnsStartAccepted);
}

TEST (ControllerModel, LogHoldsBothDirectionsInOrder)
{
    auto model = std::make_shared<ControllerModel>();
    model->setBusyPolls (0);
    model->setFault (ExchangePoint::finishPoll (0), { FaultKind::NoAnswer });
    Driver d (model);
    Firmware f;
    f.flagged = { false, false, false };
    d.announce (0x123, f.table(), 1);
    d.poll();

    const auto log = model->log();
    std::vector<std::pair<bench::ExchangeRecord::Direction, int>> seen;
    for (const auto& r : log)
        if (r.direction != bench::ExchangeRecord::Event)
            seen.emplace_back (r.direction, r.exchange);
    const std::vector<std::pair<bench::ExchangeRecord::Direction, int>> expected {
        { bench::ExchangeRecord::ToController, 0 },
        { bench::ExchangeRecord::FromController, 0 },
        { bench::ExchangeRecord::ToController, 1 },
    };
    EXPECT_EQ (seen, expected);
    EXPECT_TRUE (std::is_sorted (log.begin(), log.end(), [] (const auto& a, const auto& b) { return a.at < b.at; }));

    const auto text = model->logText();
    EXPECT_NE (text.find ("> "), std::string::npos);
    EXPECT_NE (text.find ("00 F0 00 12 30"), std::string::npos) << text; // report ID, command, version 0x123 x 16
    EXPECT_NE (text.find ("00 F8 00"), std::string::npos) << text;
    EXPECT_NE (text.find ("no answer"), std::string::npos) << text;
    EXPECT_EQ (bench::hexBytes ({ 0x00, 0xAB, 0x0F }), "00 AB 0F");
}

// Through the simulated PC: plugging with the revision the model has, and
// leaving the machine on an unplug fault.
class ControllerModelOnTheBench : public ::testing::Test
{
protected:
    void SetUp() override { bench::reset(); }
    void TearDown() override { bench::reset(); }

    static std::string revisionOn (int port)
    {
        for (const auto& p : bench::plugged())
            if (p.port == port)
                return p.revision;
        return {};
    }
};

TEST_F (ControllerModelOnTheBench, ReplugShowsTheInstalledRevision)
{
    auto model = std::make_shared<ControllerModel> (102);
    ASSERT_TRUE (bench::plugControllerModel (1, model));
    EXPECT_EQ (revisionOn (1), "0102");
    EXPECT_EQ (model->port(), 1);
    EXPECT_TRUE (model->isPlugged());

    Driver d (model);
    runWholeUpdate (d, threeSections(), 110);
    ASSERT_TRUE (model->installed());
    EXPECT_EQ (revisionOn (1), "0102") << "the plugged device keeps its hardware ID until it is plugged again";

    ASSERT_TRUE (bench::unplug (1));
    EXPECT_FALSE (model->isPlugged());
    ASSERT_TRUE (bench::plugControllerModel (1, model));
    EXPECT_EQ (revisionOn (1), "0110");
    EXPECT_FALSE (bench::plugControllerModel (1, model)) << "port taken";
}

TEST_F (ControllerModelOnTheBench, UnplugFaultLeavesTheMachineWithoutAnswering)
{
    auto model = std::make_shared<ControllerModel>();
    model->setFault (ExchangePoint::sectionStart (1), { FaultKind::Unplug });
    ASSERT_TRUE (bench::plugControllerModel (4, model));
    Driver d (model);
    const auto f = threeSections();
    EXPECT_TRUE (d.announce (102, f.table(), f.totalSize()).has_value());
    EXPECT_FALSE (d.sectionStart (1).has_value());

    // The model's thread unplugs it: the machine lists the port no more,
    // then the model hears of its unplugging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while ((! bench::plugged().empty() || model->isPlugged()) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (bench::plugged().empty()) << "the controller left the machine";
    EXPECT_FALSE (model->isPlugged());
    EXPECT_FALSE (model->installed());
}

TEST (ControllerModel, IncompleteUpdateIsRefusedOrDoneWithoutInstalling)
{
    const auto f = threeSections();
    for (const bool refuses : { true, false })
    {
        auto model = std::make_shared<ControllerModel> (102);
        model->setBusyPolls (1);
        model->setRefusesIncompleteUpdate (refuses);
        model->setFault (ExchangePoint::chunk (1, 1), { FaultKind::NoAnswer });
        Driver d (model);
        d.announce (120, f.table(), f.totalSize());
        d.sectionStart (1);
        d.chunk (1, f.data[0], 0);
        EXPECT_FALSE (d.chunk (1, f.data[0], 1).has_value());
        const auto busy = d.poll();
        ASSERT_TRUE (busy.has_value());
        EXPECT_EQ (busy->code, AnsBusy);
        const auto last = d.poll();
        ASSERT_TRUE (last.has_value());
        EXPECT_EQ (last->code, refuses ? bench::kAnsRefused : AnsDone) << refuses;
        EXPECT_FALSE (model->installed());
        EXPECT_EQ (model->revision(), 102);
        EXPECT_EQ (model->sectionImage (1), std::vector<unsigned char> (f.data[0].begin(), f.data[0].begin() + 124));
    }
}

// Replug faults: the controller leaves the machine at its exchange and comes
// back as the same controller, with the update it had and one log.
TEST_F (ControllerModelOnTheBench, ReplugFaultsBringTheSameControllerBack)
{
    using namespace std::chrono_literals;
    struct Case
    {
        const char* name;
        Fault fault;
        int backOn; // -1: not back
        bool samePath;
    };
    const std::vector<Case> cases {
        { "same port after the default delay", Fault::replug(), 4, true },
        { "same port at once", Fault::replug (0ms), 4, true },
        { "next free port", Fault::replugElsewhere (20ms), 6, false }, // 5 is taken
        { "named port", Fault::replugElsewhere (0ms, 9), 9, false },
        { "named port that is taken", Fault::replugElsewhere (0ms, 5), -1, false },
    };
    const auto f = threeSections();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bench::reset();
        ASSERT_TRUE (bench::plugController (5)); // a neighbour
        auto model = std::make_shared<ControllerModel>();
        model->setRefusesIncompleteUpdate (false);
        model->setFault (ExchangePoint::chunk (1, 1), c.fault);
        ASSERT_TRUE (bench::plugControllerModel (4, model));
        const std::string pathBefore = bench::interfacePath (4, bench::controllerVendorId(), 0x000E);
        Driver d (model);
        d.announce (102, f.table(), f.totalSize());
        d.sectionStart (1);
        d.chunk (1, f.data[0], 0);
        EXPECT_FALSE (d.chunk (1, f.data[0], 1).has_value());
        ASSERT_TRUE (model->waitUntilSettled (10s));

        const auto log = model->log();
        std::vector<std::string> events;
        for (const auto& r : log)
            if (r.direction == bench::ExchangeRecord::Event)
                events.push_back (r.note);
        ASSERT_GE (events.size(), 2u) << model->logText();
        EXPECT_EQ (events[0], "plugged into port 4 with revision 102");
        EXPECT_EQ (events[1], "unplugged");
        if (c.backOn < 0)
        {
            EXPECT_FALSE (model->isPlugged());
            ASSERT_EQ (events.size(), 3u) << model->logText();
            EXPECT_EQ (events[2], "could not plug into port 5: taken");
            continue;
        }
        ASSERT_EQ (events.size(), 3u) << model->logText();
        EXPECT_EQ (events[2], "plugged into port " + std::to_string (c.backOn) + " with revision 102");
        EXPECT_TRUE (model->isPlugged());
        EXPECT_EQ (model->port(), c.backOn);
        bool listed = false;
        for (const auto& p : bench::plugged())
            if (p.port == c.backOn)
            {
                listed = true;
                EXPECT_EQ (p.interfacePath == pathBefore, c.samePath) << p.interfacePath;
            }
        EXPECT_TRUE (listed);
        if (c.fault.replugAfter > 0ms)
        {
            const auto gone = std::find_if (log.begin(), log.end(), [] (const auto& r) { return r.note == "unplugged"; });
            EXPECT_GE (log.back().at - gone->at, c.fault.replugAfter) << model->logText();
        }

        // Its session goes on: what it received stays, the next chunk follows it.
        EXPECT_EQ (model->sectionImage (1), std::vector<unsigned char> (f.data[0].begin(), f.data[0].begin() + 124));
        const auto last = d.chunk (1, f.data[0], 2);
        ASSERT_TRUE (last.has_value());
        EXPECT_EQ (last->code, AnsSectionEndA);
        EXPECT_EQ (model->sectionImage (1), f.data[0]);
        EXPECT_EQ (model->exchangeCount(), 5);
        EXPECT_FALSE (model->installed()) << "it left in the middle of the update";
    }
}

TEST_F (ControllerModelOnTheBench, ModelLetGoOfDropsItsPendingReplug)
{
    using namespace std::chrono_literals;
    auto model = std::make_shared<ControllerModel>();
    model->setFault (ExchangePoint::announce(), Fault::replug (60s));
    ASSERT_TRUE (bench::plugControllerModel (2, model));
    Driver d (model);
    const auto f = threeSections();
    EXPECT_FALSE (d.announce (102, f.table(), f.totalSize()).has_value());
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (model->isPlugged() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (1ms);
    ASSERT_FALSE (model->isPlugged());
    EXPECT_FALSE (model->waitUntilSettled (0ms)) << "the re-plug is pending";

    // The machine's last record of the port holds the model too.
    d.model.reset();
    std::weak_ptr<ControllerModel> gone = model;
    model.reset();
    const auto before = std::chrono::steady_clock::now();
    bench::reset(); // lets go of the model: its destructor ends the wait
    EXPECT_TRUE (gone.expired());
    EXPECT_LT (std::chrono::steady_clock::now() - before, 30s) << "the pending re-plug was waited out";
    EXPECT_TRUE (bench::plugged().empty());
}
