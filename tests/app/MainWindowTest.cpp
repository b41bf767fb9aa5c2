#include "app/Application.h"
#include "app/MainWindow.h"
#include "main/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
class MainWindowTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    DefaultLookAndFeel lookAndFeel;

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};
} // namespace

TEST_F (MainWindowTest, OpensCentredOnTopFixedAndWithoutTitleBarButtons)
{
    MainWindow window;

    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_FALSE (window.isResizable());
    EXPECT_TRUE (window.isUsingNativeTitleBar());

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const int flags = peer->getStyleFlags();
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowIsResizable, 0);

    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    // The native title bar took over the window's own 3-pixel frame, and the
    // content got the frame's pixels.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 406, 156));

    // Centred on the screen it opened on.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto centre = window.getScreenBounds().getCentre();
    EXPECT_NEAR (centre.x, screen.getCentreX(), 4);
    EXPECT_NEAR (centre.y, screen.getCentreY(), 16);

    // The first screen rebuild inside the window already set the language's title.
    EXPECT_EQ (window.getName(), TxtLoader::getInstance()->getMessage (3));
}

TEST_F (MainWindowTest, ClosingByTheSystemShortcutChangesNothing)
{
    MainWindow window;
    window.userTriedToCloseWindow();
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_NE (window.getContentComponent(), nullptr);
}
