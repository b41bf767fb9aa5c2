// For tools and tests only: a window into the main component's screen, and
// the few fields a screen shows that no user action sets directly.
#pragma once

#include "main/MainComponent.h"

struct MainComponentProbe
{
    static const juce::GlyphArrangement& screenText (const MainComponent& c) { return c.screenText; }
    static int screenState (const MainComponent& c) { return c.screenState; }
    static int fileValid (const MainComponent& c) { return c.fileValid; }
    static int fileVersion (const MainComponent& c) { return c.fileVersion; }

    static ZuzuvButton& okButton (MainComponent& c) { return *c.okButton; }
    static ZuzuvButton& cancelButton (MainComponent& c) { return *c.cancelButton; }
    static juce::ComboBox& languageBox (MainComponent& c) { return *c.languageBox; }
    static juce::ProgressBar& progressBar (MainComponent& c) { return *c.progressBar; }

    static void setDeviceFirmware (MainComponent& c, int version) { c.deviceFirmware = version; }

    // As the worker would report it; the bar picks the value up on its next
    // timer tick on the message thread.
    static void setProgress (MainComponent& c, double value)
    {
        c.progressValue = value;
        c.progressMirror->refresh();
    }
};
