// What each key does on each screen, and where the focus is when a screen
// shows. Without a controller OK on the language screen leads to the
// not-recognized screen; every other way out of a screen here ends the
// program.
#include "AccessTestSupport.h"

using namespace accesstest;

namespace
{
enum class Outcome
{
    quits,
    toNotRecognized,
    nothing
};

struct KeyCase
{
    const char* what;
    Screen screen;
    std::vector<juce::KeyPress> keys;
    Outcome outcome;
};

const KeyCase keyCases[] = {
    { "language: Return presses OK", Screen::language, { kReturn }, Outcome::toNotRecognized },
    { "language: Space presses the focused OK", Screen::language, { kSpace }, Outcome::toNotRecognized },
    { "language: Escape presses Cancel", Screen::language, { kEscape }, Outcome::quits },
    { "language: Tab then Return presses Cancel", Screen::language, { kTab, kReturn }, Outcome::quits },
    { "language: Shift+Tab then Space presses Cancel", Screen::language, { kShiftTab, kSpace }, Outcome::quits },
    { "language: Tab twice comes back to OK", Screen::language, { kTab, kTab, kReturn }, Outcome::toNotRecognized },
    { "language: Up and Down only choose", Screen::language, { kDown, kUp, kDown }, Outcome::nothing },
    { "ready: Escape presses Close", Screen::ready, { kEscape }, Outcome::quits },
    { "ready: Tab then Return presses Close", Screen::ready, { kTab, kReturn }, Outcome::quits },
    { "ready: Shift+Tab then Space presses Close", Screen::ready, { kShiftTab, kSpace }, Outcome::quits },
    { "not recognized: Return presses Close", Screen::notRecognized, { kReturn }, Outcome::quits },
    { "not recognized: Tab stays on the one button", Screen::notRecognized, { kTab, kSpace }, Outcome::quits },
    { "not recognized: Escape has no left-hand button", Screen::notRecognized, { kEscape }, Outcome::nothing },
    { "finished: Return presses OK", Screen::finished, { kReturn }, Outcome::quits },
    { "finished: Escape does nothing", Screen::finished, { kEscape }, Outcome::nothing },
    { "failed: Return presses OK", Screen::failed, { kReturn }, Outcome::quits },
    { "failed: Escape does nothing", Screen::failed, { kEscape }, Outcome::nothing },
    { "bad update file: Return presses OK", Screen::badFile, { kReturn }, Outcome::quits },
    { "bad update file: Escape does nothing", Screen::badFile, { kEscape }, Outcome::nothing },
    { "updating: no key does anything", Screen::updating, { kReturn, kEscape, kSpace, kTab, kReturn, kShiftTab, kSpace },
      Outcome::nothing },
};

class KeyboardTest : public ShownScreenTest
{
};
} // namespace

TEST_F (KeyboardTest, EachKeyOnEachScreen)
{
    for (const auto& row : keyCases)
    {
        SCOPED_TRACE (row.what);
        quits = 0;
        auto& c = showInWindow (row.screen);
        const int stateBefore = MainComponentProbe::screenState (c);
        for (const auto& key : row.keys)
            press (key);

        switch (row.outcome)
        {
            case Outcome::quits:
                EXPECT_EQ (quits, 1);
                EXPECT_EQ (MainComponentProbe::screenState (c), stateBefore);
                break;
            case Outcome::toNotRecognized:
                EXPECT_EQ (quits, 0);
                EXPECT_EQ (MainComponentProbe::screenState (c), StateNotRecognized);
                break;
            case Outcome::nothing:
                EXPECT_EQ (quits, 0);
                EXPECT_EQ (MainComponentProbe::screenState (c), stateBefore);
                break;
        }
        EXPECT_FALSE (MainComponentProbe::workerRunning (c));
        EXPECT_EQ (MainComponentProbe::updateState (c), kNoStateRequest);
    }
}

TEST_F (KeyboardTest, EveryScreenOpensWithTheFocusOnItsRightHandButton)
{
    struct Row
    {
        Screen screen;
        bool onOk; // else on cancelButton, at the right-hand place on its own
    };
    for (const auto& row : { Row { Screen::language, true }, Row { Screen::ready, true },
                             Row { Screen::notRecognized, false }, Row { Screen::finished, false },
                             Row { Screen::failed, false }, Row { Screen::badFile, false } })
    {
        SCOPED_TRACE (nameOf (row.screen));
        auto& c = showInWindow (row.screen);
        auto& expected = row.onOk ? MainComponentProbe::okButton (c) : MainComponentProbe::cancelButton (c);
        EXPECT_EQ (focused(), &expected);
        EXPECT_EQ (expected.getX(), c.getWidth() - 120);
    }
}

TEST_F (KeyboardTest, TheFirstScreenHasItsFocusFromTheWindowsActivation)
{
    // As when the system activates the window before any rebuild placed
    // the focus: the window hands it to the right-hand button, not the
    // first one from the left.
    auto& c = make();
    window.setSize (c.getWidth(), c.getHeight());
    window.addAndMakeVisible (c);
    window.addToDesktop (0);
    window.setVisible (true);
    window.grabKeyboardFocus();
    EXPECT_EQ (focused(), &MainComponentProbe::okButton (c));
}

TEST_F (KeyboardTest, EachNewScreenTakesTheFocusToItsRightHandButton)
{
    auto& c = showInWindow (Screen::language);
    press (kTab); // Cancel
    c.setState (StateReady);
    EXPECT_EQ (focused(), &MainComponentProbe::okButton (c)); // Start
    press (kTab); // Close
    c.setState (StateNotRecognized);
    EXPECT_EQ (focused(), &MainComponentProbe::cancelButton (c)); // Close, now on the right
    c.setState (StateReady);
    EXPECT_EQ (focused(), &MainComponentProbe::okButton (c));
}

TEST_F (KeyboardTest, UpAndDownChooseTheNeighbouringAvailableLanguage)
{
    struct Row
    {
        const char* what;
        std::vector<juce::KeyPress> keys;
        int language;
    };
    const Row rows[] = {
        { "Down: the next", { kDown }, French },
        { "Down twice, Up once", { kDown, kDown, kUp }, French },
        { "Up at the first stays", { kUp }, English },
        { "Down at the last stays", { kDown }, Japanese },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& c = showInWindow (Screen::language, row.language == Japanese ? Japanese : English);
        for (const auto& key : row.keys)
            press (key);
        auto& box = MainComponentProbe::languageBox (c);
        EXPECT_EQ (box.getSelectedId(), row.language + 1);
        EXPECT_EQ (TxtLoader::getInstance()->currentLanguage, row.language);
        // The screen follows, as after a choice with the mouse.
        EXPECT_EQ (window.getName(), TxtLoader::getInstance()->getMessage (3));
        EXPECT_EQ (MainComponentProbe::okButton (c).getButtonText(), TxtLoader::getInstance()->getMessage (4));
        // The box still takes no focus.
        EXPECT_FALSE (box.hasKeyboardFocus (true));
    }
}

TEST_F (KeyboardTest, UpAndDownChooseOnlyOnTheLanguageScreen)
{
    auto& c = showInWindow (Screen::ready, French);
    press (kDown);
    press (kUp);
    EXPECT_EQ (TxtLoader::getInstance()->currentLanguage, French);
    EXPECT_EQ (MainComponentProbe::screenState (c), StateReady);
}

TEST_F (KeyboardTest, UpAndDownPassUnavailableLanguagesBy)
{
    // English, German and Japanese only: Down from English is German.
    bench::setInstalledLocales ({ "00000409", "00000407", "00000411" });
    auto& c = showInWindow (Screen::language);
    press (kDown);
    EXPECT_EQ (TxtLoader::getInstance()->currentLanguage, German);
    press (kDown);
    EXPECT_EQ (TxtLoader::getInstance()->currentLanguage, Japanese);
    EXPECT_EQ (MainComponentProbe::languageBox (c).getSelectedId(), Japanese + 1);
}
