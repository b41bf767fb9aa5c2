// A real MainComponent on the simulated PC with controller models behind it:
// the fixture of the whole-transfer tests. The test thread is the message
// thread; tests click through the probe and pump the framework's dispatch
// loop until what they wait for holds.
#pragma once

#include "bench/ControllerModel.h"
#include "bench/Usb.h"
#include "main/MainComponent.h"
#include "main/MainComponentProbe.h"
#include "UpdateFileBuilder.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace transfertest
{
using namespace std::chrono_literals;

// Short answer time-outs keep the runs with missing answers quick. A model
// answers within milliseconds, but a loaded machine under a sanitizer can
// hold the message thread for hundreds: the limit leaves room for that.
inline transfer::TransferTimings shortTimings()
{
    transfer::TransferTimings t;
    t.answerTimeoutMs = 1000;
    t.chunkTimeoutMs = 1000;
    t.pollPauseMs = 2;
    t.busyLimitMs = 1000;
    return t;
}

inline const char* stateName (int state)
{
    static const char* names[] = { "SelectLanguage", "NotRecognized", "Ready", "Updating", "Finished", "Failed" };
    return state >= 0 && state < 6 ? names[state] : "none";
}

// Ends the process with a message when a call that must return does not:
// a hang fails the test at once instead of at the test runner's time limit.
class Watchdog
{
public:
    Watchdog (std::chrono::seconds limit, const char* what)
        : thread ([this, limit, what]
    {
        std::unique_lock<std::mutex> guard (lock);
        if (! changed.wait_for (guard, limit, [this] { return done; }))
        {
            std::fprintf (stderr, "hang: %s did not return within %d s\n", what, int (limit.count()));
            std::_Exit (3);
        }
    })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            done = true;
        }
        changed.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread thread;
};

struct FileSections
{
    std::array<std::vector<unsigned char>, 3> data;
    std::array<bool, 3> flagged { true, true, true };
};

// A place in a run where a controller can be told to fail.
struct NamedExchange
{
    const char* name;
    bench::ExchangePoint where;
    bool inFaultTable; // one of each kind of exchange: the fault table runs every fault at these
};

// Every exchange of a run with three flagged sections, the first of four
// chunks and the others of one, and two busy polls, in the order they come.
inline const NamedExchange kEveryExchange[] = {
    { "announce", bench::ExchangePoint::announce(), true },
    { "sectionStart1", bench::ExchangePoint::sectionStart (1), true },
    { "sectionStart2", bench::ExchangePoint::sectionStart (2), true },
    { "sectionStart3", bench::ExchangePoint::sectionStart (3), true },
    { "firstChunk", bench::ExchangePoint::chunk (1, 0), true },
    { "middleChunk", bench::ExchangePoint::chunk (1, 1), true },
    { "thirdChunk", bench::ExchangePoint::chunk (1, 2), false },
    { "lastChunkOfASection", bench::ExchangePoint::lastChunk (1), true },
    { "lastChunkOfSection2", bench::ExchangePoint::lastChunk (2), false },
    { "lastChunkOfTheLastSection", bench::ExchangePoint::lastChunk (3), true },
    { "firstFinishPoll", bench::ExchangePoint::finishPoll (0), true },
    { "secondFinishPoll", bench::ExchangePoint::finishPoll (1), false },
    { "finishPollThatWouldSayDone", bench::ExchangePoint::finishPoll (2), true },
};

inline updfile::FileLayout layoutOf (int version, const FileSections& sections)
{
    updfile::FileLayout layout;
    updfile::setVersion (layout, version);
    for (size_t i = 0; i < 3; ++i)
    {
        layout.sections[i].data = sections.data[i];
        layout.sections[i].flag = sections.flagged[i] ? updatefile::kUpdateFlag : 'N';
    }
    return layout;
}

// Commands of the reports a device received, report ID dropped.
inline std::vector<uint8_t> commandsOf (const std::vector<bench::Report>& reports)
{
    std::vector<uint8_t> commands;
    for (const auto& r : reports)
        commands.push_back (r.size() > 1 ? r[1] : 0);
    return commands;
}

// Whether a complete screen was earned, judged by the test from what the
// controller received and answered, not by the model's own verdict: every
// flagged section arrived byte for byte as the update file holds it, unless
// the controller itself declined the section's start (a real answer other
// than AnsReady, at a wrong-code or pass-over fault there: the program passes
// such a section over); a finish poll was answered AnsDone; the announce
// carried the file's version. Empty when earned, else what was wrong.
inline std::string whyNotComplete (const bench::ControllerModel& model, const FileSections& file, int fileVersion)
{
    const auto log = model.log();
    std::string why;
    std::array<bool, 3> declined {};
    bool announced = false;
    bool done = false;
    for (const auto& sent : log)
    {
        if (sent.direction != bench::ExchangeRecord::ToController || sent.bytes.size() < 5)
            continue;
        const uint8_t command = sent.bytes[1];
        const bench::ExchangeRecord* answer = nullptr;
        for (const auto& r : log)
            if (r.direction == bench::ExchangeRecord::FromController && r.exchange == sent.exchange)
                answer = &r;
        const uint8_t code = answer != nullptr && answer->bytes.size() > 1 ? answer->bytes[1] : 0;
        if (command == transfer::CmdUpdateStart)
        {
            announced = true;
            const int version = (sent.bytes[3] << 4) | (sent.bytes[4] >> 4);
            if (version != fileVersion)
                why += "the announce carried version " + std::to_string (version) + "; ";
            declined = {};
            done = false;
        }
        const bool declinedByFault = sent.note.find ("fault: wrong code") != std::string::npos
                                     || sent.note.find ("fault: pass over") != std::string::npos;
        if (command == transfer::CmdSectionStart && declinedByFault && answer != nullptr && code != transfer::AnsReady
            && code != 0 && sent.bytes[2] >= 1 && sent.bytes[2] <= 3)
            declined[size_t (sent.bytes[2] - 1)] = true;
        if (command == transfer::CmdUpdateEnd && code == transfer::AnsDone)
            done = true;
    }
    if (! announced)
        why += "no announce; ";
    if (! done)
        why += "no finish poll was answered done; ";
    for (int k = 1; k <= 3; ++k)
    {
        const auto i = size_t (k - 1);
        if (! file.flagged[i] || declined[i])
            continue;
        const auto image = model.sectionImage (k);
        if (image != file.data[i])
            why += "section " + std::to_string (k) + ": received " + std::to_string (image.size()) + " of "
                   + std::to_string (file.data[i].size()) + " bytes"
                   + (image.size() == file.data[i].size() ? ", not the file's" : "") + "; ";
    }
    return why;
}

// The commands the model received after exchange `after`, in order.
inline std::vector<uint8_t> commandsAfter (const bench::ControllerModel& model, int after)
{
    std::vector<uint8_t> commands;
    for (const auto& r : model.log())
        if (r.direction == bench::ExchangeRecord::ToController && r.exchange > after && r.bytes.size() > 1)
            commands.push_back (r.bytes[1]);
    return commands;
}

class WholeTransferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bench::reset();
        // Made atomically: test processes run side by side.
        std::string path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("vxm-transfer-test-XXXXXX")
                               .getFullPathName()
                               .toStdString();
        ASSERT_NE (::mkdtemp (path.data()), nullptr);
        folder = juce::File (path);
    }

    void TearDown() override
    {
        restart();
        folder.deleteRecursively();
    }

    // An empty machine and no component. The machine goes first: the
    // library's readers then end at once instead of at their next look at
    // the stop request. What the old component's windows still had queued is
    // dispatched (to nothing) before anything new is posted.
    void restart()
    {
        bench::reset();
        component.reset();
        flushMessages();
        bench::reset();
        quitRequests = 0;
    }

    void writeUpdateFile (const updfile::FileLayout& layout)
    {
        const auto bytes = updfile::buildUpdateFile (layout);
        folder.getChildFile (MainComponent::kUpdateFileName).replaceWithData (bytes.data(), bytes.size());
    }

    MainComponent& makeComponent (transfer::TransferTimings timings = shortTimings())
    {
        MainComponentSeams seams;
        seams.updateFolder = folder;
        seams.timings = timings;
        seams.requestQuit = [this] { ++quitRequests; };
        if (component)
        {
            component.reset(); // one device link at a time
            flushMessages();   // the old one's messages go to the old one's (gone) windows
        }
        component = std::make_unique<MainComponent> (seams);
        return *component;
    }

    std::shared_ptr<bench::ControllerModel> plugModel (int port, int revision)
    {
        auto model = std::make_shared<bench::ControllerModel> (revision);
        EXPECT_TRUE (bench::plugControllerModel (port, model));
        return model;
    }

    // Runs the dispatch loop until the condition holds; false when the
    // generous limit passed first. `watch` runs on every turn.
    bool pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit = 20000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            if (watch)
                watch();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
    }

    // Pumps until the bench's broadcasts have reached the component: the
    // link shows the wanted state.
    bool pumpUntilLink (bool linked)
    {
        return pumpUntil ([&] { return (MainComponentProbe::linkState (*component) != HidCtrl::LinkNone) == linked; });
    }

    // Dispatches every message posted so far, and what their handlers post:
    // messages come before a call queued after them. The library answers a
    // device broadcast with a message of its own, hence two rounds.
    void flushMessages()
    {
        for (int round = 0; round < 2; ++round)
        {
            auto ran = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([ran] { ran->store (true); });
            EXPECT_TRUE (pumpUntil ([&] { return ran->load(); }));
        }
    }

    int screen() const { return MainComponentProbe::screenState (*component); }

    bool pumpUntilScreen (int state)
    {
        return pumpUntil ([&] { return screen() == state; });
    }

    // Start on the ready screen, then pump until a final screen shows and the
    // worker has ended. Returns the final state, or -1 when none came.
    int startAndRunToEnd()
    {
        auto& c = *component;
        EXPECT_EQ (screen(), StateReady) << "shown: " << stateName (screen());
        if (screen() != StateReady)
            return -1;
        MainComponentProbe::clickOk (c); // Start
        const bool ended = pumpUntil ([&]
        {
            return (screen() == StateFinished || screen() == StateFailed) && ! MainComponentProbe::workerRunning (c);
        });
        EXPECT_TRUE (ended) << "no final screen; shown: " << stateName (screen());
        return ended ? screen() : -1;
    }

    // From the language screen through OK and Start to the end.
    int runTransfer()
    {
        MainComponentProbe::clickOk (*component);
        return startAndRunToEnd();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::File folder;
    int quitRequests = 0;
    std::function<void()> watch;
    std::unique_ptr<MainComponent> component;
};
} // namespace transfertest
