// Construction and teardown of the main component, in the order the rest
// of the program relies on.
#include "main/MainComponent.h"

#include "main/ScreenColours.h"
#include "update/UpdateFile.h"

MainComponent::MainComponent (MainComponentSeams seamsToUse)
    : juce::Thread ("MainComponent"), seams (std::move (seamsToUse))
{
    // Texts with the start language first, then the image.
    sharedTexts = std::make_unique<SharedInstance<TxtLoader>>();
    sharedImages = std::make_unique<SharedInstance<ImageLoader>>();
    auto* texts = TxtLoader::getInstance();

    langLookAndFeel = std::make_unique<LangLookAndFeel>();
    languageBox = std::make_unique<juce::ComboBox> ("langs");
    addAndMakeVisible (*languageBox);
    languageBox->setLookAndFeel (langLookAndFeel.get());
    languageBox->addListener (this);
    languageBox->setWantsKeyboardFocus (false);
    for (int i = 0; i < languages::kCount; ++i)
        if (texts->isLanguageAvailable (i))
            languageBox->addItem (texts->getLanguageName (i), i + 1);
    languageBox->setSelectedId (texts->currentLanguage + 1, juce::dontSendNotification);

    progressLookAndFeel = std::make_unique<ProgressLookAndFeel>();
    progressBar = std::make_unique<juce::ProgressBar> (progressShown);
    progressMirror = std::make_unique<ProgressMirror> (progressValue, progressShown);
    addAndMakeVisible (*progressBar);
    progressBar->setLookAndFeel (progressLookAndFeel.get());
    progressBar->setColour (juce::ProgressBar::foregroundColourId, screen::progressForeground);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, screen::progressBackground);

    okButton = std::make_unique<ZuzuvButton> ("OK");
    cancelButton = std::make_unique<ZuzuvButton> ("Cancel");
    for (auto* button : { okButton.get(), cancelButton.get() })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setLabelFontStyle (juce::Font::bold);
        button->setColour (juce::TextButton::buttonColourId, screen::backgroundColour);
        button->setColour (juce::TextButton::buttonOnColourId, screen::backgroundColour);
    }

    // The keys act on the screen whichever button has the focus; a click
    // anywhere in the window ends the keyboard's focus mark.
    keyForwarder = std::make_unique<KeyForwarder> ([this] (const juce::KeyPress& key) { return handleKey (key); });
    addKeyListener (keyForwarder.get());
    okButton->addKeyListener (keyForwarder.get());
    cancelButton->addKeyListener (keyForwarder.get());
    addMouseListener (this, true);
    // The focus the window gives when it is activated: the right-hand
    // button, which is okButton when it shows and cancelButton otherwise.
    okButton->setExplicitFocusOrder (1);
    cancelButton->setExplicitFocusOrder (2);
    // The accessibility layer walks the children in reading order (createFocusTraverser).
    setFocusContainerType (FocusContainerType::focusContainer);

    // The update file, read and validated once.
    int version = -1;
    const int payloadSize = readUpdateFile (kUpdateFileName, updatefile::kModelTag, &version);
    if (updatefile::isUsableVersion (version) && payloadSize > 0)
    {
        fileValid = 1;
        fileVersion = version;
        totalSize = payloadSize;
    }
    else
    {
        fileValid = 0;
        fileVersion = -1;
        totalSize = 0;
    }

    std::fill (std::begin (responseBuffer), std::end (responseBuffer), 0);
    lastPercent = 0.0;

    // The device link; with an invalid file it never finds a controller.
    hidCtrl = std::make_unique<HidCtrl>();
    hidCtrl->open (this, fileValid);

    setSize (kWidth, kHeight); // lays out the first screen
}

MainComponent::~MainComponent()
{
    // Only a system quit during a transfer gets here with the worker running:
    // wake it and wait for it before anything it uses goes away.
    if (isThreadRunning())
        wakeAndStopWorker();
    cancelPendingUpdate();

    removeMouseListener (this);
    removeKeyListener (keyForwarder.get());
    okButton->removeKeyListener (keyForwarder.get());
    cancelButton->removeKeyListener (keyForwarder.get());
    screenTextItems.clear();
    languageBox.reset();
    progressBar.reset();
    progressMirror.reset();
    okButton.reset();
    cancelButton.reset();
    langLookAndFeel.reset();
    progressLookAndFeel.reset();

    hidCtrl->close();
    hidCtrl.reset();

    sharedImages.reset();
    sharedTexts.reset();
    // responseEvent, stateLock and screenText go with the members.
}

void MainComponent::wakeWorkerWithEmptyAnswer()
{
    {
        const juce::ScopedLock guard (responseLock);
        std::fill (std::begin (responseBuffer), std::end (responseBuffer), 0);
        wakeUpPending = true;
    }
    responseEvent.signal();
}

void MainComponent::wakeAndStopWorker()
{
    wakeWorkerWithEmptyAnswer();
    stopThread (-1);
}
