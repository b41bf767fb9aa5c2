// The update controller's transitions, with a real MainComponent, the HID
// library and controller models plugged into the simulated PC.
#include "WholeTransferFixture.h"

#include "bench/Locale.h"

using namespace transfertest;
using Probe = MainComponentProbe;

namespace
{
FileSections smallFirmware()
{
    FileSections s;
    s.data[0] = updfile::patternData (70, 11);
    s.data[1] = updfile::patternData (5, 12);
    s.data[2] = updfile::patternData (62, 13);
    return s;
}

class UpdateController : public WholeTransferFixture
{
protected:
    void SetUp() override
    {
        WholeTransferFixture::SetUp();
        writeUpdateFile (layoutOf (103, smallFirmware()));
    }
};
} // namespace

TEST_F (UpdateController, OkGoesToReadyWithTheLinkedVersionOrToNotRecognized)
{
    struct Case
    {
        int revision; // 0: no controller
        int expectedScreen;
        int expectedFirmware;
    };
    for (const auto& c : { Case { 102, StateReady, 102 }, Case { 0, StateNotRecognized, -1 } })
    {
        restart();
        if (c.revision != 0)
            plugModel (1, c.revision);
        auto& mc = makeComponent();
        EXPECT_EQ (screen(), StateSelectLanguage);
        EXPECT_EQ (Probe::deviceFirmware (mc), -1);
        Probe::clickOk (mc);
        EXPECT_EQ (screen(), c.expectedScreen);
        EXPECT_EQ (Probe::deviceFirmware (mc), c.expectedFirmware);
    }
}

TEST_F (UpdateController, PluggingOnTheLanguageScreenChangesNothingUntilOk)
{
    auto& mc = makeComponent();
    ASSERT_EQ (Probe::linkState (mc), HidCtrl::LinkNone);

    plugModel (1, 101);
    ASSERT_TRUE (pumpUntil ([&] { return Probe::deviceFirmware (mc) == 101; })) << "arrival reached the component";
    EXPECT_EQ (screen(), StateSelectLanguage);
    EXPECT_EQ (Probe::updateState (mc), StateReady) << "the request stays pending";

    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (pumpUntilLink (false));
    EXPECT_EQ (Probe::deviceFirmware (mc), -1);
    EXPECT_EQ (Probe::updateState (mc), StateNotRecognized) << "a later request replaces the earlier";
    plugModel (1, 101);
    ASSERT_TRUE (pumpUntilLink (true));
    // Give the pending request every chance to be applied wrongly.
    ASSERT_TRUE (pumpUntil ([&] { return Probe::deviceFirmware (mc) == 101; }));
    EXPECT_EQ (screen(), StateSelectLanguage);

    Probe::clickOk (mc);
    EXPECT_EQ (screen(), StateReady);
    EXPECT_EQ (Probe::deviceFirmware (mc), 101);
}

TEST_F (UpdateController, UnplugOnReadyShowsNotRecognizedAndReplugReadsTheVersionAnew)
{
    plugModel (1, 102);
    auto& mc = makeComponent();
    Probe::clickOk (mc);
    ASSERT_EQ (screen(), StateReady);
    EXPECT_EQ (Probe::deviceFirmware (mc), 102);

    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (pumpUntilScreen (StateNotRecognized));
    EXPECT_EQ (Probe::deviceFirmware (mc), -1);

    plugModel (1, 98); // the same port, another revision
    ASSERT_TRUE (pumpUntilScreen (StateReady));
    EXPECT_EQ (Probe::deviceFirmware (mc), 98);

    // And from not-recognized on a port of its own.
    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (pumpUntilScreen (StateNotRecognized));
    plugModel (3, 250);
    ASSERT_TRUE (pumpUntilScreen (StateReady));
    EXPECT_EQ (Probe::deviceFirmware (mc), 250);
    EXPECT_EQ (quitRequests, 0);
}

TEST_F (UpdateController, ChoosingALanguageKeepsTheLanguageScreen)
{
    // A machine with French and German installed besides English.
    bench::setUserLanguage (0x0409);
    bench::setInstalledLocales ({ "00000409", "0000040C", "00000407" });
    struct SystemLocaleAgain
    {
        ~SystemLocaleAgain() { bench::useSystemLocale(); }
    } systemLocaleAgain;

    plugModel (1, 102);
    auto& mc = makeComponent();
    auto* texts = TxtLoader::getInstance();
    const int other = Probe::chooseOtherLanguage (mc);
    ASSERT_GE (other, 0) << "the box offers more than one language";
    EXPECT_EQ (texts->currentLanguage, other);
    EXPECT_EQ (screen(), StateSelectLanguage);
    Probe::clickOk (mc);
    EXPECT_EQ (screen(), StateReady);
    EXPECT_EQ (texts->currentLanguage, other);
}

TEST_F (UpdateController, SecondControllerIsIgnoredUntilTheFirstLeavesUnused)
{
    plugModel (1, 101);
    auto& mc = makeComponent();
    Probe::clickOk (mc);
    ASSERT_EQ (screen(), StateReady);

    auto second = plugModel (2, 202);
    // The arrival is seen by the library; the component keeps its controller.
    ASSERT_TRUE (pumpUntil ([&] { return bench::openHandles (2) > 0; })) << "the library opened the second one";
    flushMessages();
    EXPECT_EQ (Probe::deviceFirmware (mc), 101);
    EXPECT_EQ (Probe::updateState (mc), kNoStateRequest);

    // Nothing was sent yet: removing the first switches to the second.
    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (pumpUntil ([&] { return Probe::deviceFirmware (mc) == 202; }));
    EXPECT_EQ (screen(), StateReady);
    EXPECT_EQ (Probe::linkState (mc), HidCtrl::LinkOpen);
}

TEST_F (UpdateController, ReportOutsideUpdatingFillsTheBufferButWakesNobody)
{
    plugModel (1, 102);
    auto& mc = makeComponent();
    Probe::clickOk (mc);
    ASSERT_EQ (screen(), StateReady);
    Probe::fillResponseBuffer (mc, 0x5A);

    bench::Report unasked (65, 0);
    unasked[1] = 0xAB;
    unasked[2] = 0xCD;
    unasked[3] = 0xEF;
    ASSERT_TRUE (bench::sendInputReport (1, unasked));
    ASSERT_TRUE (pumpUntil ([&] { return Probe::responseBuffer (mc)[0] == 0xAB; }));
    const auto buffer = Probe::responseBuffer (mc);
    EXPECT_EQ (buffer[1], 0xCD);
    EXPECT_EQ (buffer[2], 0xEF);
    EXPECT_EQ (buffer[3], 0x00) << "the report's own bytes";
    EXPECT_EQ (buffer[255], 0x5A) << "bytes beyond the report keep their values";
    EXPECT_FALSE (Probe::responseEventSignalled (mc));
    EXPECT_EQ (screen(), StateReady);
}

// The library reports a length of 0 for a device whose reports carry no
// input value: such reports reach the component and change nothing.
TEST_F (UpdateController, ZeroLengthReportLeavesTheBufferAndTheWorkerAlone)
{
    auto model = std::make_shared<bench::ControllerModel> (102);
    auto profile = bench::controllerProfile();
    profile.inputValues.clear();
    ASSERT_TRUE (bench::plugControllerModel (1, model, profile));
    auto& mc = makeComponent();
    Probe::clickOk (mc);
    ASSERT_EQ (screen(), StateReady);
    Probe::fillResponseBuffer (mc, 0x5A);

    // The model answers the announce at once; the worker must not take the
    // empty report for that answer.
    EXPECT_EQ (startAndRunToEnd(), StateFailed);
    EXPECT_EQ (Probe::responseBuffer (mc), std::vector<unsigned char> (256, 0x5A));
    const auto commands = commandsOf (bench::receivedReports (1));
    EXPECT_EQ (commands, std::vector<uint8_t> { transfer::CmdUpdateStart }) << "the announce timed out, nothing more";
    EXPECT_EQ (model->exchangeCount(), 1);
}

TEST_F (UpdateController, ReportOfAControllerNotInUseIsIgnoredDuringTheTransfer)
{
    auto used = plugModel (1, 102);
    used->setFault (bench::ExchangePoint::announce(), { bench::FaultKind::NoAnswer });
    auto& mc = makeComponent();
    Probe::clickOk (mc);
    ASSERT_EQ (screen(), StateReady);
    auto other = plugModel (2, 102);
    ASSERT_TRUE (pumpUntil ([&] { return bench::openHandles (2) > 0; }));

    Probe::clickOk (mc); // Start
    ASSERT_TRUE (pumpUntil ([&] { return used->exchangeCount() == 1 && screen() == StateUpdating; }));
    bench::Report accepted (65, 0);
    accepted[1] = transfer::AnsStartAccepted;
    ASSERT_TRUE (bench::sendInputReport (2, accepted));

    ASSERT_TRUE (pumpUntil ([&] { return screen() == StateFailed && ! Probe::workerRunning (mc); }));
    EXPECT_EQ (commandsOf (bench::receivedReports (1)), std::vector<uint8_t> { transfer::CmdUpdateStart });
    EXPECT_TRUE (bench::receivedReports (2).empty());
    EXPECT_NE (Probe::responseBuffer (mc)[0], transfer::AnsStartAccepted);
}

TEST_F (UpdateController, FinalScreensIgnoreDevicesAndOnlyOkQuits)
{
    for (const bool fail : { false, true })
    {
        restart();
        auto model = plugModel (1, 102);
        if (fail)
            model->setFault (bench::ExchangePoint::lastChunk (1), { bench::FaultKind::WrongCode });
        auto& mc = makeComponent();
        const int expected = fail ? StateFailed : StateFinished;
        ASSERT_EQ (runTransfer(), expected);

        ASSERT_TRUE (bench::unplug (1));
        ASSERT_TRUE (pumpUntilLink (false));
        EXPECT_EQ (Probe::deviceFirmware (mc), -1);
        plugModel (1, 102);
        ASSERT_TRUE (pumpUntilLink (true));
        ASSERT_TRUE (pumpUntil ([&] { return Probe::updateState (mc) == kNoStateRequest; })) << "request consumed";
        EXPECT_EQ (screen(), expected) << "fail " << fail;

        Probe::clickCancel (mc); // not offered here; must not get past the final screen either
        EXPECT_EQ (screen(), expected);
        const int quitsBefore = quitRequests;
        Probe::clickOk (mc);
        EXPECT_EQ (quitRequests, quitsBefore + 1);
        EXPECT_EQ (screen(), expected);
    }
}

TEST_F (UpdateController, InvalidFileFindsNoControllerAndItsScreenIsFinal)
{
    auto broken = layoutOf (103, smallFirmware());
    broken.wrongCrcSection = 2;
    for (const bool missing : { false, true })
    {
        restart();
        folder.getChildFile (MainComponent::kUpdateFileName).deleteFile();
        if (! missing)
            writeUpdateFile (broken);
        auto model = plugModel (1, 102);
        auto& mc = makeComponent();
        EXPECT_EQ (Probe::fileValid (mc), 0);
        EXPECT_EQ (Probe::linkState (mc), HidCtrl::LinkNone);

        Probe::clickOk (mc);
        const int shown = screen();
        EXPECT_NE (shown, StateSelectLanguage);
        EXPECT_EQ (Probe::deviceFirmware (mc), -1);

        // Devices come and go: nothing is found and nothing changes.
        plugModel (2, 102);
        flushMessages();
        ASSERT_TRUE (bench::unplug (1));
        flushMessages();
        plugModel (1, 102);
        flushMessages();
        EXPECT_GT (bench::openHandles (1), 0u) << "the library took the new one in";
        EXPECT_EQ (Probe::linkState (mc), HidCtrl::LinkNone);
        EXPECT_EQ (screen(), shown);

        Probe::clickOk (mc);
        EXPECT_EQ (quitRequests, 1) << "missing " << missing;
        EXPECT_FALSE (Probe::workerRunning (mc));
        EXPECT_TRUE (bench::receivedReports (1).empty());
        EXPECT_TRUE (bench::receivedReports (2).empty());
        EXPECT_EQ (model->exchangeCount(), 0);
    }
}

TEST_F (UpdateController, CloseAndCancelCallTheQuitSeam)
{
    enum Button
    {
        ok,
        cancel
    };
    struct Case
    {
        bool controller;
        int screenBefore;
        Button button;
    };
    for (const auto& c : { Case { true, StateSelectLanguage, cancel }, Case { false, StateNotRecognized, ok },
                           Case { false, StateNotRecognized, cancel }, Case { true, StateReady, cancel } })
    {
        restart();
        if (c.controller)
            plugModel (1, 102);
        auto& mc = makeComponent();
        if (c.screenBefore != StateSelectLanguage)
            Probe::clickOk (mc);
        ASSERT_EQ (screen(), c.screenBefore);
        if (c.button == ok)
            Probe::clickOk (mc);
        else
            Probe::clickCancel (mc);
        EXPECT_EQ (quitRequests, 1) << stateName (c.screenBefore) << " " << c.button;
        EXPECT_FALSE (Probe::workerRunning (mc));
        if (c.controller)
        {
            EXPECT_TRUE (bench::receivedReports (1).empty()) << "closing sends nothing";
        }
    }
}

TEST_F (UpdateController, DevicesComingAndGoingDuringTheTransfer)
{
    // Another controller arriving is no event: the transfer goes on.
    {
        restart();
        auto used = plugModel (1, 102);
        used->setLatency (std::chrono::milliseconds (1));
        auto& mc = makeComponent();
        Probe::clickOk (mc);
        Probe::clickOk (mc); // Start
        ASSERT_TRUE (pumpUntil ([&] { return used->exchangeCount() >= 3; }));
        auto other = plugModel (2, 101);
        ASSERT_TRUE (pumpUntil ([&] { return screen() >= StateFinished && ! Probe::workerRunning (mc); }));
        EXPECT_EQ (screen(), StateFinished);
        EXPECT_TRUE (used->installed());
        EXPECT_EQ (other->exchangeCount(), 0);
    }
    // The controller leaving and coming back: the worker is woken by both,
    // and the transfer fails even though the new one answers.
    {
        restart();
        auto first = plugModel (1, 102);
        first->setFault (bench::ExchangePoint::chunk (1, 1), { bench::FaultKind::NoAnswer });
        auto& mc = makeComponent (shortTimings());
        Probe::clickOk (mc);
        Probe::clickOk (mc); // Start
        ASSERT_TRUE (pumpUntil ([&] { return first->exchangeCount() >= 4; }));
        ASSERT_TRUE (bench::unplug (1));
        flushMessages();
        auto second = plugModel (1, 102);
        ASSERT_TRUE (pumpUntil ([&] { return screen() >= StateFinished && ! Probe::workerRunning (mc); }));
        EXPECT_EQ (screen(), StateFailed);
        EXPECT_FALSE (first->installed());
        EXPECT_FALSE (second->installed());
    }
}
