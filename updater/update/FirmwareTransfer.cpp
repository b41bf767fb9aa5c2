// The worker thread: sends the firmware to the controller, one request and
// one answer at a time, and hands the outcome to the message thread.
#include "main/MainComponent.h"

#include "update/TransferReports.h"
#include "update/UpdateFile.h"

#include <chrono>

void MainComponent::run()
{
    using namespace transfer;

    requestState (StateUpdating); // before the first report: answers are taken only while updating
    progressValue = 0.0;
    if (totalSize == 0)
    {
        requestState (StateFailed);
        return;
    }

    const auto& timings = seams.timings;
    uint8_t report[kReportLength];
    uint8_t code = 0;
    uint8_t value = 0;

    SectionTable sections;
    for (int k = 0; k < kSectionCount; ++k)
    {
        sections.length[k] = sectionLength[k];
        sections.crc[k] = sectionCrc[k];
        sections.update[k] = sectionUpdate[k];
    }
    buildUpdateStart (report, fileVersion, totalSize, sections);
    hidCtrl->sendReport (report, kReportLength);
    if (waitForAnswer (timings.answerTimeoutMs, code, value) != AnswerWait::answered || code != AnsStartAccepted)
    {
        requestState (StateFailed); // nothing more is sent
        return;
    }

    bool transferOk = true;
    const auto file = updatefile::locateUpdateFile (seams.updateFolder, kUpdateFileName);
    for (int k = 0; k < kSectionCount && transferOk; ++k)
    {
        const auto data = updatefile::readSectionData (file, sectionLength, k);
        if (! data.ok)
        {
            transferOk = false;
            break;
        }
        if (! sectionUpdate[k])
            continue;

        const int sectionId = k + 1;
        buildSectionStart (report, sectionId);
        hidCtrl->sendReport (report, kReportLength);
        // Only the controller itself can pass a section over: a wake-up by a
        // removal or an arrival ends the data phase like a missing answer.
        if (waitForAnswer (timings.answerTimeoutMs, code, value) != AnswerWait::answered)
        {
            transferOk = false;
            break;
        }
        if (code != AnsReady)
            continue; // the controller passes this section over

        const int chunks = chunkCount (data.length);
        for (int j = 0; j < chunks; ++j)
        {
            progressValue = lastPercent / 100.0;
            buildSectionData (report, sectionId, data.bytes.get(), data.length, j);
            hidCtrl->sendReport (report, kReportLength);
            if (waitForAnswer (timings.chunkTimeoutMs, code, value) != AnswerWait::answered)
            {
                transferOk = false;
                break;
            }
            const bool last = j == chunks - 1;
            const bool accepted = last ? (code == AnsSectionEndA || code == AnsSectionEndB) : code == AnsReady;
            if (! accepted)
            {
                transferOk = false;
                break;
            }
            lastPercent = value;
        }
    }

    // Once the controller accepted the announce, it always gets the end of
    // the update, also after a failed section.
    buildUpdateEnd (report);
    // A controller that stays busy without its percentage rising for longer
    // than the protocol's longest wait is given up on; one that still makes
    // progress is polled for as long as it needs.
    using Clock = std::chrono::steady_clock;
    const auto busyLimit = std::chrono::milliseconds (timings.busyLimitMs);
    int highestBusyValue = -1;
    Clock::time_point lastRise {};
    for (bool done = false; ! done;)
    {
        hidCtrl->sendReport (report, kReportLength);
        if (waitForAnswer (timings.answerTimeoutMs, code, value) != AnswerWait::answered)
        {
            transferOk = false;
            break;
        }
        if (code == AnsDone)
            done = true;
        else if (code != AnsBusy)
        {
            transferOk = false;
            break;
        }
        else if (value > highestBusyValue)
        {
            highestBusyValue = value;
            lastRise = Clock::now();
        }
        else if (Clock::now() - lastRise > busyLimit)
        {
            transferOk = false;
            break;
        }
        progressValue = value / 100.0;
        wait (timings.pollPauseMs);
    }

    requestState (transferOk ? StateFinished : StateFailed);
}

MainComponent::AnswerWait MainComponent::waitForAnswer (int timeoutMs, uint8_t& code, uint8_t& value)
{
    if (! responseEvent.wait (timeoutMs))
        return AnswerWait::timedOut;
    responseEvent.reset();
    const juce::ScopedLock guard (responseLock);
    code = responseBuffer[0];
    value = responseBuffer[1];
    if (wakeUpPending)
    {
        wakeUpPending = false;
        return AnswerWait::wokenWithoutAnswer;
    }
    return AnswerWait::answered;
}

void MainComponent::requestState (int state)
{
    const juce::ScopedLock guard (stateLock);
    updateState = state;
    triggerAsyncUpdate();
}
