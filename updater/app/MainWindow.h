#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The program's one window: always on top, not resizable, native title bar
// without buttons. It owns the main component.
class MainWindow : public juce::ResizableWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    // The window's own frame while it has no native title bar; the
    // framework's default for a fixed-size window is thinner.
    juce::BorderSize<int> getBorderThickness() override;

    MainComponent& content() const { return *mainComponent; }

private:
    MainComponent* mainComponent; // owned as the window's content
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
