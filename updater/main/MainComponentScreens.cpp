// What the main component shows: the texts, children and button labels of
// each screen, where they go, and how the screen is painted.
#include "main/MainComponent.h"

#include "main/FormatText.h"
#include "main/ScreenColours.h"

namespace
{
// Messages of the text tables.
enum Message : int
{
    MsgModel = 1, // message fileValid + 1, reached with fileValid = 1 only
    MsgWindowTitle = 3,
    MsgOk = 4,
    MsgStart = 5,
    MsgCancel = 6,
    MsgClose = 7,
    MsgLanguageHeadline = 8,
    MsgSelectLanguage = 9,
    MsgBadUpdateFile = 10,
    MsgReadyHeadline = 12,
    MsgCurrentVersion = 13,
    MsgUpdateVersion = 14,
    MsgUpdatingHeadline = 15,
    MsgPleaseWait = 16,
    MsgFinished = 17,
    MsgFailed = 18,
    MsgNotRecognized = 20,
    MsgUpdateModeStep = 21,
    MsgUpdateModeStepEnd = 22, // the second half of the step, Japanese only
    MsgRestartStep = 23
};

const char* const kShiftButtonName = "SHIFT";
const char* const kSyncButtonName = "SYNC";
constexpr int kStepNumberLength = 3; // "1. " in front of the update-mode step

constexpr float kFontHeight = 13.0f;
constexpr float kLineHeight = 13.0f; // for the line limits
constexpr float kMinimumHorizontalScale = 0.7f;

// Text positions.
constexpr float kMargin = 20.0f;
constexpr float kIndentedLeft = 40.0f;
constexpr float kBesideImageLeft = 105.0f;
constexpr float kHintOffset = 16.0f;
constexpr float kHintOffsetRussian = 31.0f;
constexpr float kVersionsOffset = 40.0f;
constexpr float kVersionsOffsetJapanese = 30.0f;
constexpr float kOneLineBoxHeight = 16.0f;
constexpr float kThreeLineBoxHeight = 48.0f;
constexpr float kFourLineBoxHeight = 64.0f;
constexpr float kJapaneseStepSecondLine = 13.0f;
constexpr float kJapaneseStepAdvance = 29.0f;
constexpr float kThreeLineStepAdvance = 39.0f;
constexpr float kFourLineStepAdvance = 52.0f;

const juce::Rectangle<float> kWarningImageBox { 20.0f, 15.0f, 64.0f, 64.0f };

// Children, placed from the bottom right corner.
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 20;
constexpr int kRightButtonFromRight = 120;
constexpr int kLeftButtonFromRight = 230;
constexpr int kButtonFromBottom = 40;
constexpr int kBarLeft = 20;
constexpr int kBarFromBottom = 80;
constexpr int kBarHeight = 20;

enum class Screen
{
    nothing,
    selectLanguage,
    badUpdateFile,
    notRecognized,
    ready,
    updating,
    finished,
    failed
};

Screen screenFor (int screenState, int fileValid)
{
    if (screenState == StateSelectLanguage)
        return Screen::selectLanguage;
    if (fileValid == 0)
        return Screen::badUpdateFile;
    switch (screenState)
    {
        case StateNotRecognized: return Screen::notRecognized;
        case StateReady: return Screen::ready;
        case StateUpdating: return Screen::updating;
        case StateFinished: return Screen::finished;
        case StateFailed: return Screen::failed;
        default: return Screen::nothing;
    }
}

bool showsWarningImage (Screen screen)
{
    return screen == Screen::badUpdateFile || screen == Screen::notRecognized || screen == Screen::failed;
}

juce::String versionLine (const juce::String& format, int version)
{
    return formatText (format, { version / 100, version % 100 });
}

// A button's part of the button table.
struct ButtonPlace
{
    bool visible;
    int label; // message number
    int fromRight;
};

struct ButtonRow
{
    ButtonPlace ok;
    ButtonPlace cancel;
};

ButtonRow buttonsFor (Screen screen)
{
    const ButtonPlace hidden { false, 0, kRightButtonFromRight };
    switch (screen)
    {
        case Screen::selectLanguage:
            return { { true, MsgOk, kRightButtonFromRight }, { true, MsgCancel, kLeftButtonFromRight } };
        case Screen::badUpdateFile:
        case Screen::finished:
        case Screen::failed:
            return { hidden, { true, MsgOk, kRightButtonFromRight } };
        case Screen::notRecognized:
            return { hidden, { true, MsgClose, kRightButtonFromRight } };
        case Screen::ready:
            return { { true, MsgStart, kRightButtonFromRight }, { true, MsgClose, kLeftButtonFromRight } };
        case Screen::updating:
        case Screen::nothing:
            break;
    }
    return { hidden, hidden };
}

void applyButtonPlace (ZuzuvButton& button, const ButtonPlace& place, const TxtLoader& texts, int width, int height)
{
    button.setVisible (place.visible);
    if (! place.visible)
        return; // keeps its last bounds
    button.setLabel (texts.getMessage (place.label));
    button.setBounds (width - place.fromRight, height - kButtonFromBottom, kButtonWidth, kButtonHeight);
}
} // namespace

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (screen::backgroundColour);

    if (showsWarningImage (screenFor (screenState, fileValid)))
        if (const auto* image = ImageLoader::getInstance()->getImage (0))
            if (image->isValid())
                g.drawImage (*image, kWarningImageBox, juce::RectanglePlacement::stretchToFit, false);

    g.setColour (screen::textColour);
    screenText.draw (g);
}

void MainComponent::resized()
{
    updateScreen();

    const int width = getWidth();
    const int height = getHeight();
    const juce::Rectangle<int> barPlace (kBarLeft, height - kBarFromBottom, width - 2 * kBarLeft, kBarHeight);
    languageBox->setBounds (barPlace);
    progressBar->setBounds (barPlace);

    const int buttonY = height - kButtonFromBottom;
    if (okButton->isVisible())
    {
        okButton->setBounds (width - kRightButtonFromRight, buttonY, kButtonWidth, kButtonHeight);
        cancelButton->setBounds (width - kLeftButtonFromRight, buttonY, kButtonWidth, kButtonHeight);
    }
    else
        cancelButton->setBounds (width - kRightButtonFromRight, buttonY, kButtonWidth, kButtonHeight);
}

void MainComponent::updateScreen()
{
    const auto& texts = *TxtLoader::getInstance();
    const int language = texts.currentLanguage;
    const juce::String fontName = texts.getCurrentFontName();
    const float width = (float) getWidth();

    // Characters that a chosen face lacks are drawn with the language's face.
    juce::Font::setFallbackFontName (fontName);

    if (auto* window = getParentComponent())
    {
        window->setName (texts.getMessage (MsgWindowTitle));
        window->setTitle (texts.getMessage (MsgWindowTitle));
    }

    screenText.clear();
    screenTextBlocks.clear();
    const Screen screen = screenFor (screenState, fileValid);
    const juce::String& model = texts.getMessage (MsgModel + fileValid);

    switch (screen)
    {
        case Screen::selectLanguage:
            addTextBlockToBottom (texts.getMessage (MsgLanguageHeadline) + "\n\n", fontName, true, kMargin, kMargin,
                                  width - 2 * kMargin);
            {
                const float b = bottomOfLastGlyph (kMargin);
                addTextBlockToBottom (texts.getMessage (MsgSelectLanguage), fontName, false, kIndentedLeft, b,
                                      width - kIndentedLeft - kMargin);
            }
            break;

        case Screen::badUpdateFile:
            addTextBlockToBottom (texts.getMessage (MsgBadUpdateFile), fontName, false, kBesideImageLeft, kMargin,
                                  width - kBesideImageLeft - kMargin);
            break;

        case Screen::notRecognized:
            addRecoverySteps (kBesideImageLeft, kMargin, language, fontName, true);
            break;

        case Screen::ready:
        {
            addTextBlockToBottom (formatText (texts.getMessage (MsgReadyHeadline), { model }) + "\n\n", fontName, true,
                                  kMargin, kMargin, width - 2 * kMargin);
            const float y2 = kMargin + (language == languages::Russian ? kHintOffsetRussian : kHintOffset);
            addUpdateModeHint (kMargin, y2, language, fontName);
            const float y3 = y2 + (language == languages::Japanese ? kVersionsOffsetJapanese : kVersionsOffset);
            addTextBlockToBottom (versionLine (texts.getMessage (MsgCurrentVersion), deviceFirmware) + "\n"
                                      + versionLine (texts.getMessage (MsgUpdateVersion), fileVersion),
                                  fontName, false, kIndentedLeft, y3, width - kIndentedLeft - kMargin);
            break;
        }

        case Screen::updating:
            addTextBlockToBottom (formatText (texts.getMessage (MsgUpdatingHeadline), { model }) + "\n\n", fontName,
                                  true, kMargin, kMargin, width - 2 * kMargin);
            {
                const float b = bottomOfLastGlyph (kMargin);
                addTextBlockToBottom (texts.getMessage (MsgPleaseWait), fontName, false, kIndentedLeft, b,
                                      width - kIndentedLeft - kMargin);
            }
            break;

        case Screen::finished:
            addTextBlockToBottom (formatText (texts.getMessage (MsgFinished), { model }), fontName, false, kMargin,
                                  kMargin, width - 2 * kMargin);
            break;

        case Screen::failed:
            addTextBlockToBottom (texts.getMessage (MsgFailed) + "\n", fontName, false, kBesideImageLeft, kMargin,
                                  width - kBesideImageLeft - kMargin);
            addRecoverySteps (kBesideImageLeft, kMargin, language, fontName, false);
            break;

        case Screen::nothing:
            break;
    }

    const bool choosingLanguage = screenState == StateSelectLanguage;
    languageBox->setVisible (choosingLanguage);
    if (choosingLanguage)
    {
        languageBox->setSelectedId (language + 1, juce::dontSendNotification);
        languageBox->resized();
    }
    progressBar->setVisible (screenState == StateUpdating);

    okButton->setLabelFontName (fontName);
    cancelButton->setLabelFontName (fontName);
    const ButtonRow buttons = buttonsFor (screen);
    applyButtonPlace (*okButton, buttons.ok, texts, getWidth(), getHeight());
    applyButtonPlace (*cancelButton, buttons.cancel, texts, getWidth(), getHeight());

    afterScreenRebuilt();
    repaint();
}

void MainComponent::addRecoverySteps (float x, float y, int language, const juce::String& fontName, bool withHeadline)
{
    const auto& texts = *TxtLoader::getInstance();
    const juce::String& model = texts.getMessage (MsgModel + fileValid);
    const float w = (float) getWidth() - (x + kMargin);

    if (withHeadline)
        addTextBlock (formatText (texts.getMessage (MsgNotRecognized), { model }), fontName, true, x, y, w,
                      kOneLineBoxHeight, 1);
    y += kOneLineBoxHeight;

    const juce::String& step = texts.getMessage (MsgUpdateModeStep);
    if (language == languages::Japanese)
    {
        addTextBlock (formatText (step, { kShiftButtonName, kSyncButtonName }), fontName, false, x, y, w,
                      kOneLineBoxHeight, 1);
        addTextBlock (formatText (texts.getMessage (MsgUpdateModeStepEnd), { model }), fontName, false, x,
                      y + kJapaneseStepSecondLine, w, kOneLineBoxHeight, 1);
        y += kJapaneseStepAdvance;
    }
    else
    {
        const auto stepText = formatText (step, { kShiftButtonName, kSyncButtonName, model, model });
        if (language == languages::SimplifiedChinese || language == languages::TraditionalChinese || language == languages::Korean)
        {
            addTextBlock (stepText, fontName, false, x, y, w, kThreeLineBoxHeight, 3);
            y += kThreeLineStepAdvance;
        }
        else
        {
            addTextBlock (stepText, fontName, false, x, y, w, kFourLineBoxHeight, 4);
            y += kFourLineStepAdvance;
        }
    }

    addTextBlock (texts.getMessage (MsgRestartStep), fontName, false, x, y, w, kOneLineBoxHeight, 1);
}

void MainComponent::addUpdateModeHint (float x, float y, int language, const juce::String& fontName)
{
    const auto& texts = *TxtLoader::getInstance();
    const juce::String& model = texts.getMessage (MsgModel + fileValid);
    const float w = (float) getWidth() - (x + kMargin);
    const auto hint = texts.getMessage (MsgUpdateModeStep).substring (kStepNumberLength);

    if (language == languages::Japanese)
    {
        addTextBlock (formatText (hint, { kShiftButtonName, kSyncButtonName }), fontName, false, x, y, w,
                      kOneLineBoxHeight, 1);
        addTextBlock (formatText (texts.getMessage (MsgUpdateModeStepEnd), { model }), fontName, false, x,
                      y + kJapaneseStepSecondLine, w, kOneLineBoxHeight, 1);
    }
    else
        addTextBlock (formatText (hint, { kShiftButtonName, kSyncButtonName, model, model }), fontName, false, x, y,
                      w, kThreeLineBoxHeight, 3);
}

void MainComponent::addTextBlock (const juce::String& text, const juce::String& fontName, bool bold, float x, float y,
                                  float width, float height, int maxLines)
{
    // A text with line breaks goes line by line, each line wrapped to the
    // width and one font height below the last, its break characters kept
    // as whitespace glyphs; the line limit and the squeezing then do not
    // apply. That is how the fitted-text layout treats such a text.
    const juce::Font font (fontName, kFontHeight, bold ? juce::Font::bold : juce::Font::plain);
    const int firstGlyph = screenText.getNumGlyphs();
    screenText.addFittedText (font, text, x, y, width, height, juce::Justification::topLeft, maxLines,
                              kMinimumHorizontalScale);
    screenTextBlocks.push_back ({ text, firstGlyph, screenText.getNumGlyphs() - firstGlyph });
}

void MainComponent::addTextBlockToBottom (const juce::String& text, const juce::String& fontName, bool bold, float x,
                                          float y, float width)
{
    const float height = (float) getHeight() - y;
    addTextBlock (text, fontName, bold, x, y, width, height, (int) (height / kLineHeight));
}

float MainComponent::bottomOfLastGlyph (float whenEmpty) const
{
    const int count = screenText.getNumGlyphs();
    if (count == 0)
        return whenEmpty;
    // The glyph's own box: a line break can be a glyph without width (it is
    // on Windows), which a union of boxes would leave out.
    return (screenText.end() - 1)->getBounds().getBottom();
}
