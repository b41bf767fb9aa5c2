// The focus mark: drawn on the focused button once a key is used, inside
// its bevel and nowhere else; gone with the next click, so that a user of
// the mouse alone sees the screens exactly as without the mark.
#include "AccessTestSupport.h"

using namespace accesstest;

namespace
{
class FocusMarkTest : public ShownScreenTest
{
protected:
    juce::Image shot() { return component->createComponentSnapshot (component->getLocalBounds(), false); }

    // The points where two pictures of the same size differ.
    static std::vector<juce::Point<int>> differences (const juce::Image& a, const juce::Image& b)
    {
        std::vector<juce::Point<int>> points;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    points.push_back ({ x, y });
        return points;
    }

    // Whether the point lies on the outline of the button's box inset by 3.
    static bool onMarkOutline (juce::Point<int> p, juce::Rectangle<int> button)
    {
        const auto mark = button.reduced (3);
        const bool onSide = (p.x == mark.getX() || p.x == mark.getRight() - 1) && p.y >= mark.getY()
                            && p.y < mark.getBottom();
        const bool onTopOrBottom = (p.y == mark.getY() || p.y == mark.getBottom() - 1) && p.x >= mark.getX()
                                   && p.x < mark.getRight();
        return onSide || onTopOrBottom;
    }

    void expectMarkOnlyOn (const juce::Image& marked, const juce::Image& plain, juce::Rectangle<int> button)
    {
        const auto changed = differences (marked, plain);
        EXPECT_GT (changed.size(), 50u) << "no mark drawn";
        for (const auto& p : changed)
            EXPECT_TRUE (onMarkOutline (p, button)) << "a pixel changed off the mark at " << p.x << ", " << p.y;
    }
};
} // namespace

TEST_F (FocusMarkTest, TheFocusAloneDrawsNothing)
{
    for (const auto screen : { Screen::language, Screen::ready, Screen::finished })
    {
        SCOPED_TRACE (nameOf (screen));
        auto& c = showInWindow (screen);
        ASSERT_NE (dynamic_cast<ZuzuvButton*> (focused()), nullptr);
        const auto focusedShot = shot();
        c.giveAwayKeyboardFocus();
        ASSERT_EQ (focused(), nullptr);
        EXPECT_TRUE (differences (focusedShot, shot()).empty());
    }
}

TEST_F (FocusMarkTest, AKeyShowsTheMarkOnTheFocusedButtonAndAClickTakesItAway)
{
    auto& c = showInWindow (Screen::ready);
    const auto plain = shot();
    auto& start = MainComponentProbe::okButton (c);
    auto& close = MainComponentProbe::cancelButton (c);

    press (kTab);
    ASSERT_EQ (focused(), &close);
    expectMarkOnlyOn (shot(), plain, close.getBounds());

    press (kShiftTab);
    ASSERT_EQ (focused(), &start);
    expectMarkOnlyOn (shot(), plain, start.getBounds());

    // A click on the screen's background: the focus stays, the mark goes.
    click ({ 10.0f, 140.0f });
    EXPECT_EQ (focused(), &start);
    EXPECT_TRUE (differences (shot(), plain).empty());

    // The next key brings it back.
    press (kTab);
    expectMarkOnlyOn (shot(), plain, close.getBounds());
}

TEST_F (FocusMarkTest, TheNextScreenAfterAKeyShowsTheMarkOnItsRightHandButton)
{
    auto& c = showInWindow (Screen::language);
    press (kReturn); // to the not-recognized screen
    ASSERT_EQ (MainComponentProbe::screenState (c), StateNotRecognized);
    const auto marked = shot();
    auto& close = MainComponentProbe::cancelButton (c);
    ASSERT_EQ (focused(), &close);

    click ({ 10.0f, 140.0f });
    expectMarkOnlyOn (marked, shot(), close.getBounds());
}
