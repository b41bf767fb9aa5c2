// The worker thread: sends the firmware to the controller, one request and
// one answer at a time, and hands the outcome to the message thread.
#include "main/MainComponent.h"

#include "update/TransferReports.h"
#include "update/UpdateFile.h"

#include <chrono>
#include <utility>

void MainComponent::run()
{
    requestState (StateUpdating); // before the first report: answers are taken only while updating
    progressValue = 0.0;

    int result = StateFailed;
    if (totalSize != 0 && announceUpdate())
    {
        // A quit that came while the announce was answered skips the data,
        // not the end of the update.
        const auto sections = threadShouldExit() ? SectionsOutcome::failed : sendSections();
        // A report the link could not send means no controller takes one:
        // nothing more is sent and no answer is waited for.
        if (sections != SectionsOutcome::reportNotSent && pollUntilDone (sections == SectionsOutcome::abandoned)
            && sections == SectionsOutcome::sent)
            result = StateFinished;
    }
    finishWorker (result);
}

bool MainComponent::announceUpdate()
{
    using namespace transfer;
    SectionTable sections;
    for (int k = 0; k < kSectionCount; ++k)
    {
        sections.length[k] = sectionLength[k];
        sections.crc[k] = sectionCrc[k];
        sections.update[k] = sectionUpdate[k];
    }
    uint8_t report[kReportLength];
    buildUpdateStart (report, fileVersion, totalSize, sections);
    uint8_t code = 0;
    uint8_t value = 0;
    // A quit waits for this answer: a controller that accepts the announce
    // must still be told the end of the update. Anything but the acceptance
    // ends the transfer with nothing more sent.
    return exchange (report, deadlineAfter (seams.timings.answerTimeoutMs), OnQuit::keepWaiting, code, value)
               == AnswerWait::answered
           && code == AnsStartAccepted;
}

MainComponent::SectionsOutcome MainComponent::sendSections()
{
    using namespace transfer;
    const auto& timings = seams.timings;
    const auto file = updatefile::locateUpdateFile (seams.updateFolder, kUpdateFileName);
    uint8_t report[kReportLength];
    uint8_t code = 0;
    uint8_t value = 0;
    // Only the controller's own answers move the transfer on: a wake-up by a
    // removal, an arrival or the program's end fails it like a missing answer.
    const auto failure = [] (AnswerWait wait)
    { return wait == AnswerWait::notSent ? SectionsOutcome::reportNotSent : SectionsOutcome::abandoned; };

    for (int k = 0; k < kSectionCount; ++k)
    {
        const auto data = updatefile::readSectionData (file, sectionLength, k);
        if (! data.ok)
            return SectionsOutcome::failed;
        if (! sectionUpdate[k])
            continue;

        const int sectionId = k + 1;
        buildSectionStart (report, sectionId);
        if (const auto wait = exchange (report, deadlineAfter (timings.answerTimeoutMs), OnQuit::stopWaiting, code,
                                        value);
            wait != AnswerWait::answered)
            return failure (wait);
        if (code != AnsReady)
            continue; // the controller passes this section over

        const int chunks = chunkCount (data.length);
        for (int j = 0; j < chunks; ++j)
        {
            progressValue = lastPercent / 100.0;
            buildSectionData (report, sectionId, data.bytes.get(), data.length, j);
            if (const auto wait = exchange (report, deadlineAfter (timings.chunkTimeoutMs), OnQuit::stopWaiting, code,
                                            value);
                wait != AnswerWait::answered)
                return failure (wait);
            const bool last = j == chunks - 1;
            const bool accepted = last ? (code == AnsSectionEndA || code == AnsSectionEndB) : code == AnsReady;
            if (! accepted)
                return SectionsOutcome::failed;
            lastPercent = value;
        }
    }
    return SectionsOutcome::sent;
}

bool MainComponent::pollUntilDone (bool lateAnswerPossible)
{
    using namespace transfer;
    const auto& timings = seams.timings;
    uint8_t report[kReportLength];
    buildUpdateEnd (report);
    uint8_t code = 0;
    uint8_t value = 0;
    // A controller that stays busy without its percentage rising for longer
    // than the protocol's longest wait is given up on; one that still makes
    // progress is polled for as long as it needs.
    using Clock = std::chrono::steady_clock;
    const auto busyLimit = std::chrono::milliseconds (timings.busyLimitMs);
    int highestBusyValue = -1;
    Clock::time_point lastRise {};
    for (;;)
    {
        // A quit waits for the answer to a poll already sent: the controller
        // has then heard the end of the update, and the program has heard it.
        const double deadline = deadlineAfter (timings.answerTimeoutMs);
        auto answer = exchange (report, deadline, OnQuit::keepWaiting, code, value);
        // The answer to a request the data phase left behind may come after
        // this poll went out; it is no answer to the poll.
        if (std::exchange (lateAnswerPossible, false) && answer == AnswerWait::answered && code != AnsBusy
            && code != AnsDone)
            answer = waitForAnswer (deadline, OnQuit::keepWaiting, code, value);
        if (answer != AnswerWait::answered)
            return false;
        const bool done = code == AnsDone;
        if (! done && code != AnsBusy)
            return false;
        if (! done)
        {
            if (value > highestBusyValue)
            {
                highestBusyValue = value;
                lastRise = Clock::now();
            }
            else if (Clock::now() - lastRise > busyLimit)
                return false;
        }
        progressValue = value / 100.0;
        if (done)
        {
            wait (timings.pollPauseMs);
            return true;
        }
        if (threadShouldExit())
            return false; // the program ends: no further poll
        wait (timings.pollPauseMs);
        if (threadShouldExit())
            return false;
    }
}

double MainComponent::deadlineAfter (int timeoutMs) { return juce::Time::getMillisecondCounterHiRes() + timeoutMs; }

MainComponent::AnswerWait MainComponent::exchange (const uint8_t* report, double deadline, OnQuit onQuit,
                                                   uint8_t& code, uint8_t& value)
{
    {
        // An answer taken in before this report went out answers an earlier one.
        const juce::ScopedLock guard (responseLock);
        answerPending = false;
    }
    if (! hidCtrl->sendReport (report, transfer::kReportLength))
        return AnswerWait::notSent;
    return waitForAnswer (deadline, onQuit, code, value);
}

MainComponent::AnswerWait MainComponent::waitForAnswer (double deadline, OnQuit onQuit, uint8_t& code, uint8_t& value)
{
    for (;;)
    {
        const double left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0 || ! responseEvent.wait (left))
            return AnswerWait::timedOut;
        responseEvent.reset();
        const juce::ScopedLock guard (responseLock);
        code = responseBuffer[0];
        value = responseBuffer[1];
        if (std::exchange (wakeUpPending, false))
            return AnswerWait::wokenWithoutAnswer;
        // In the data phase the program's end goes before an answer that came with it.
        if (onQuit == OnQuit::stopWaiting && std::exchange (quitWakeUpPending, false))
            return AnswerWait::wokenWithoutAnswer;
        if (std::exchange (answerPending, false))
            return AnswerWait::answered;
        // The program's end, or an answer to an earlier report: the answer
        // to this one may still come.
    }
}

void MainComponent::requestState (int state)
{
    const juce::ScopedLock guard (stateLock);
    updateState = state;
    triggerAsyncUpdate();
}

void MainComponent::finishWorker (int result)
{
    // Set before the request, so the update that applies it finds the worker
    // with nothing left to do.
    workerFinished = true;
    requestState (result);
}
