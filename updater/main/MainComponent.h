#pragma once

#include "device/HidCtrl.h"
#include "device/HidHandler.h"
#include "look/LangLookAndFeel.h"
#include "look/ImageLoader.h"
#include "look/ProgressLookAndFeel.h"
#include "look/ZuzuvButton.h"
#include "main/KeyForwarder.h"
#include "main/MainComponentSeams.h"
#include "main/ProgramStates.h"
#include "main/ProgressMirror.h"
#include "main/ScreenTextItem.h"
#include "main/SharedInstance.h"
#include "text/TxtLoader.h"
#include "update/TransferProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct MainComponentProbe; // the window of tests and tools into the component

// The whole content of the main window and the controller of the update:
// screens, user actions, device events, and the worker thread that sends
// the firmware.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    static constexpr const char* kUpdateFileName = "VXM-Q4_UP.upd";
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 150;

    explicit MainComponent (MainComponentSeams seams = {});
    ~MainComponent() override;

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;
    // Any click in the window: the keyboard's focus mark goes.
    void mouseDown (const juce::MouseEvent& event) override;
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    // AsyncUpdater
    void handleAsyncUpdate() override;
    // Thread: the firmware transfer
    void run() override;
    // HidHandler, called by hidCtrl on the message thread
    void deviceRemoved() override;
    void deviceArrived() override;
    void reportReceived() override;
    // User actions
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    void setState (int newState);
    void updateScreen();
    void closeProgram();
    // The system asks the program to end (a signal, the end of the session,
    // the window destroyed from outside). Outside a transfer quitNow runs at
    // once. During one, the worker stops sending data, still ends the update
    // with a finish poll whose answer the message loop goes on delivering,
    // and quitNow runs on the message thread once the worker has ended; the
    // window goes on painting meanwhile.
    void systemQuitRequested (std::function<void()> quitNow);

    // Reads and validates the update file from the update folder; fills the
    // section table. Returns the payload size, 0 on any failure.
    int readUpdateFile (const juce::String& fileName, const unsigned char* tag, int* version);

private:
    friend struct MainComponentProbe;

    // Screens
    void addRecoverySteps (float x, float y, int language, const juce::String& fontName, bool withHeadline);
    void addUpdateModeHint (float x, float y, int language, const juce::String& fontName);
    void addTextBlock (const juce::String& text, const juce::String& fontName, bool bold, float x, float y,
                       float width, float height, int maxLines);
    // A block whose box runs to the bottom of the component, with as many lines as fit.
    void addTextBlockToBottom (const juce::String& text, const juce::String& fontName, bool bold, float x, float y,
                               float width);
    // The bottom edge of the last glyph laid out so far, whitespace included.
    float bottomOfLastGlyph (float whenEmpty) const;
    // After each rebuild: the screen's texts for the accessibility layer,
    // and on a new screen the focus and the announcement.
    void afterScreenRebuilt();
    void rebuildTextItems();
    void announceScreen();

    // Keys
    bool handleKey (const juce::KeyPress& key);
    ZuzuvButton* rightHandButton() const;
    ZuzuvButton* leftHandButton() const; // none on a screen with one button
    void pressButton (ZuzuvButton& button);
    void moveFocusToOtherButton();
    void chooseNeighbourLanguage (int step);
    void setKeyboardCues (bool shown);
    void placeFocusOnNewScreen();

    // A removal or arrival: requests requestedState, or wakes the worker.
    void onDeviceChange (int requestedState);
    // Zeroes responseBuffer and signals responseEvent: a waiting worker
    // wakes up to the answer code 0, which no step accepts.
    void wakeWorkerWithEmptyAnswer();
    // Wakes the worker so, then waits, without a time limit, until it has ended.
    void wakeAndStopWorker();

    // Worker
    enum class AnswerWait
    {
        answered,           // the controller answered: code and value are its own
        timedOut,           // nothing came within the time limit
        wokenWithoutAnswer, // a removal, an arrival or the program's end woke the worker
        notSent             // the link took no report: no controller is there to answer
    };
    // What a request waits for when the program is to end meanwhile.
    enum class OnQuit
    {
        stopWaiting, // the data phase: the update ends with the finish poll
        keepWaiting  // the answer decides whether and how the update ends
    };
    enum class SectionsOutcome
    {
        sent,         // every flagged section accepted or passed over by the controller
        failed,       // ended by a wrong answer or the update file; the finish poll follows
        abandoned,    // ended with a request left unanswered; the finish poll follows
        reportNotSent // nothing can reach the controller: nothing more is sent
    };
    // The transfer's three phases, in order.
    bool announceUpdate();
    SectionsOutcome sendSections();
    bool pollUntilDone (bool lateAnswerPossible);
    // Sends one report and waits for its answer until the deadline (on the
    // framework's millisecond counter).
    AnswerWait exchange (const uint8_t* report, double deadline, OnQuit onQuit, uint8_t& code, uint8_t& value);
    AnswerWait waitForAnswer (double deadline, OnQuit onQuit, uint8_t& code, uint8_t& value);
    static double deadlineAfter (int timeoutMs);
    void requestState (int state);
    // The worker's last act: its outcome, handed to the message thread.
    void finishWorker (int result);
    // Runs the pending quit once the worker has ended.
    bool quitIfWorkerEnded();

    // Members are declared in the order opposite to their release.
    const MainComponentSeams seams;
    juce::GlyphArrangement screenText;
    // The text blocks of screenText, in the order they were laid out.
    struct TextBlock
    {
        juce::String text;
        int firstGlyph;
        int glyphCount;
    };
    std::vector<TextBlock> screenTextBlocks;
    juce::CriticalSection stateLock;
    juce::WaitableEvent responseEvent { false }; // auto-reset
    juce::CriticalSection responseLock; // orders the handler's writes and the worker's reads of responseBuffer

    std::unique_ptr<SharedInstance<TxtLoader>> sharedTexts;
    std::unique_ptr<SharedInstance<ImageLoader>> sharedImages;

    // Shared fields
    std::atomic<double> progressValue { 0.0 }; // written by the worker
    double progressShown = 0.0; // what progressBar shows, on the message thread
    int fileVersion = -1;
    int fileValid = 0;
    int totalSize = 0;
    int sectionLength[transfer::kSectionCount] {};
    uint16_t sectionCrc[transfer::kSectionCount] {};
    bool sectionUpdate[transfer::kSectionCount] {};
    int deviceFirmware = -1;
    int screenState = StateSelectLanguage; // message thread only
    int focusPlacedFor = kNoStateRequest; // the screen state the focus was last placed for
    int announcedFor = kNoStateRequest; // the screen state last told to the accessibility layer
    int updateState = kNoStateRequest; // guarded by stateLock
    unsigned char responseBuffer[transfer::kResponseBufferLength] {};
    // Set with the zeroed buffer when the worker is woken by something other
    // than an answer; the worker clears it when it takes the wake-up, so a
    // report arriving in between cannot pass for an answer. Guarded by responseLock.
    bool wakeUpPending = false;
    // An answer arrived while updating and the worker has not taken it yet.
    bool answerPending = false;
    // The program is to end: wakes a worker that waits in the data phase.
    bool quitWakeUpPending = false;
    std::atomic<bool> workerFinished { false }; // set by the worker before its last request
    std::function<void()> pendingQuit; // message thread only
    double lastPercent = 0.0; // worker only

    std::unique_ptr<HidCtrl> hidCtrl;

    // Display
    std::unique_ptr<LangLookAndFeel> langLookAndFeel;
    std::unique_ptr<juce::ComboBox> languageBox;
    std::unique_ptr<ProgressLookAndFeel> progressLookAndFeel;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<ProgressMirror> progressMirror;
    std::unique_ptr<ZuzuvButton> okButton;
    std::unique_ptr<ZuzuvButton> cancelButton;
    std::vector<std::unique_ptr<ScreenTextItem>> screenTextItems;
    std::unique_ptr<KeyForwarder> keyForwarder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
