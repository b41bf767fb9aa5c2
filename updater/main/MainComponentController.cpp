// The update controller: what moves the program from screen to screen.
#include "main/MainComponent.h"

#include <algorithm>
#include <utility>

void MainComponent::setState (int newState)
{
    const bool fileScreenIsFinal = screenState != StateSelectLanguage && fileValid == 0;
    if (fileScreenIsFinal || screenState == StateFinished || screenState == StateFailed)
        return;
    screenState = newState;
    updateScreen();
}

void MainComponent::handleAsyncUpdate()
{
    // Ending the program: its last screen is not shown.
    if (quitIfWorkerEnded())
        return;
    // On the language screen a request waits until a later one replaces it.
    if (screenState <= StateSelectLanguage)
        return;
    const juce::ScopedLock guard (stateLock);
    if (updateState != kNoStateRequest)
    {
        setState (updateState);
        updateState = kNoStateRequest;
    }
}

void MainComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != languageBox.get())
        return;
    auto* texts = TxtLoader::getInstance();
    const int language = box->getSelectedId() - 1;
    if (language >= 0 && language < languages::kCount && language != texts->currentLanguage)
        texts->setLanguage (language);
    updateScreen();
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
    {
        if (screenState == StateSelectLanguage)
        {
            if (hidCtrl->linkState != HidCtrl::LinkNone)
            {
                deviceFirmware = hidCtrl->firmwareVersion;
                setState (StateReady);
            }
            else
            {
                deviceFirmware = -1;
                setState (StateNotRecognized);
            }
        }
        else if (screenState == StateReady && fileValid == 1)
        {
            responseEvent.reset();
            startThread(); // screenState follows when the worker's first request arrives
        }
        else
            closeProgram();
    }
    else if (button == cancelButton.get())
        closeProgram();
}

void MainComponent::closeProgram()
{
    wakeAndStopWorker();
    if (seams.requestQuit)
        seams.requestQuit();
    else if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

void MainComponent::deviceRemoved()
{
    deviceFirmware = -1;
    onDeviceChange (StateNotRecognized);
}

void MainComponent::deviceArrived()
{
    deviceFirmware = hidCtrl->firmwareVersion;
    onDeviceChange (StateReady);
}

void MainComponent::onDeviceChange (int requestedState)
{
    // During the transfer the worker decides: it wakes to an empty answer.
    if (screenState == StateUpdating)
    {
        wakeWorkerWithEmptyAnswer();
        return;
    }
    const juce::ScopedLock guard (stateLock);
    updateState = requestedState;
    triggerAsyncUpdate();
}

void MainComponent::reportReceived()
{
    const int length = std::min (hidCtrl->inputLength, HidCtrl::kInputCapacity);
    if (length <= 0)
        return;
    const bool updating = screenState == StateUpdating;
    {
        const juce::ScopedLock guard (responseLock);
        std::copy (hidCtrl->inputData, hidCtrl->inputData + length, responseBuffer);
        answerPending = answerPending || updating;
    }
    if (updating)
        responseEvent.signal();
}

void MainComponent::systemQuitRequested (std::function<void()> quitNow)
{
    if (pendingQuit)
        return; // already ending
    if (! isThreadRunning())
    {
        quitNow();
        return;
    }
    pendingQuit = std::move (quitNow);
    if (quitIfWorkerEnded())
        return;
    signalThreadShouldExit();
    notify(); // a worker between two polls
    {
        const juce::ScopedLock guard (responseLock);
        quitWakeUpPending = true;
    }
    responseEvent.signal();
}

bool MainComponent::quitIfWorkerEnded()
{
    if (! pendingQuit || ! workerFinished.load())
        return false;
    stopThread (-1); // it has only to return
    std::exchange (pendingQuit, nullptr)();
    return true;
}
