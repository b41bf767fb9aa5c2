// A main component shown in a window of its own on the display, as the
// program shows it: keys and clicks go to the window's peer, which hands
// them on as the framework does with the system's; quits and announcements
// are recorded.
#pragma once

#include "ScreenTestSupport.h"

#include <string>
#include <vector>

namespace accesstest
{
using namespace screentest;

class ShownScreenTest : public ScreenTest
{
protected:
    juce::Component window;
    int quits = 0;
    std::vector<juce::String> announcements;

    ShownScreenTest()
    {
        adjustSeams = [this] (MainComponentSeams& seams)
        {
            seams.requestQuit = [this] { ++quits; };
            seams.announce = [this] (const juce::String& text) { announcements.push_back (text); };
        };
    }

    ~ShownScreenTest() override
    {
        if (component != nullptr)
            window.removeChildComponent (component.get());
        window.removeFromDesktop();
    }

    // The component in the shown window, activated as the system activates
    // a window, then taken to the screen in the language as the user gets
    // there: the language first, then the state.
    MainComponent& showInWindow (Screen screen, int language = English)
    {
        auto& c = make (screen != Screen::badFile);
        window.setSize (c.getWidth(), c.getHeight());
        window.addAndMakeVisible (c);
        window.addToDesktop (0);
        window.setVisible (true);
        c.setBounds (0, 0, 406, 156);
        c.updateScreen();
        window.grabKeyboardFocus();
        selectLanguage (language);
        MainComponentProbe::setDeviceFirmware (c, 101);
        if (screen != Screen::language)
            c.setState (stateOf (screen));
        return c;
    }

    void press (const juce::KeyPress& key)
    {
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleKeyPress (key);
    }

    void click (juce::Point<float> where)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (source, where, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, time);
        peer->handleMouseEvent (source, where, juce::ModifierKeys(), 0.0f, 0.0f, time + 50);
    }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }
};

inline const juce::KeyPress kReturn { juce::KeyPress::returnKey };
inline const juce::KeyPress kEscape { juce::KeyPress::escapeKey };
inline const juce::KeyPress kSpace { juce::KeyPress::spaceKey };
inline const juce::KeyPress kTab { juce::KeyPress::tabKey };
inline const juce::KeyPress kShiftTab { juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0 };
inline const juce::KeyPress kUp { juce::KeyPress::upKey };
inline const juce::KeyPress kDown { juce::KeyPress::downKey };
} // namespace accesstest
