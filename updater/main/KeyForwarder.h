#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

// Hands every key pressed in the components it listens to to one handler.
// A component's key listeners hear a key before the component itself, so
// this decides what a key does ahead of, say, a button's own Return.
class KeyForwarder : public juce::KeyListener
{
public:
    explicit KeyForwarder (std::function<bool (const juce::KeyPress&)> handlerToUse)
        : handler (std::move (handlerToUse))
    {
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return handler (key); }

private:
    std::function<bool (const juce::KeyPress&)> handler;
};
