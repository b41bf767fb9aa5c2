// For tools and tests only: the one window into the main component's
// private state, for every test and tool that looks in or acts as the user.
#pragma once

#include "main/MainComponent.h"

#include <algorithm>
#include <iterator>
#include <vector>

struct MainComponentProbe
{
    // The screen.
    static const juce::GlyphArrangement& screenText (const MainComponent& c) { return c.screenText; }
    static int screenState (const MainComponent& c) { return c.screenState; }
    static ZuzuvButton& okButton (MainComponent& c) { return *c.okButton; }
    static ZuzuvButton& cancelButton (MainComponent& c) { return *c.cancelButton; }
    static juce::ComboBox& languageBox (MainComponent& c) { return *c.languageBox; }
    static juce::ProgressBar& progressBar (MainComponent& c) { return *c.progressBar; }

    // What the update-file reader left.
    static int fileValid (const MainComponent& c) { return c.fileValid; }
    static int fileVersion (const MainComponent& c) { return c.fileVersion; }
    static int totalSize (const MainComponent& c) { return c.totalSize; }
    static int sectionLength (const MainComponent& c, int k) { return c.sectionLength[k]; }
    static uint16_t sectionCrc (const MainComponent& c, int k) { return c.sectionCrc[k]; }
    static bool sectionUpdate (const MainComponent& c, int k) { return c.sectionUpdate[k]; }

    // The controller's link and the transfer.
    static int deviceFirmware (const MainComponent& c) { return c.deviceFirmware; }
    static int linkState (const MainComponent& c) { return c.hidCtrl->linkState.load(); }
    static int linkedFirmware (const MainComponent& c) { return c.hidCtrl->firmwareVersion; }
    static bool workerRunning (const MainComponent& c) { return c.isThreadRunning(); }
    static double progressValue (const MainComponent& c) { return c.progressValue.load(); }
    static int updateState (MainComponent& c)
    {
        const juce::ScopedLock guard (c.stateLock);
        return c.updateState;
    }
    static std::vector<unsigned char> responseBuffer (MainComponent& c)
    {
        const juce::ScopedLock guard (c.responseLock);
        return std::vector<unsigned char> (std::begin (c.responseBuffer), std::end (c.responseBuffer));
    }
    static void fillResponseBuffer (MainComponent& c, unsigned char value)
    {
        const juce::ScopedLock guard (c.responseLock);
        std::fill (std::begin (c.responseBuffer), std::end (c.responseBuffer), value);
    }
    // Takes the signal if there is one: only for checking that there is none.
    static bool responseEventSignalled (MainComponent& c) { return c.responseEvent.wait (0); }

    // Fields a screen shows that no user action sets directly.
    static void setDeviceFirmware (MainComponent& c, int version) { c.deviceFirmware = version; }
    // As the worker would report it; the bar picks the value up on its next
    // timer tick on the message thread.
    static void setProgress (MainComponent& c, double value)
    {
        c.progressValue = value;
        c.progressMirror->refresh();
    }

    // As the user.
    static void clickOk (MainComponent& c) { c.buttonClicked (c.okButton.get()); }
    static void clickCancel (MainComponent& c) { c.buttonClicked (c.cancelButton.get()); }
    // Picks the first entry of the language box that is not the current
    // language; returns that language, -1 when there is none.
    static int chooseOtherLanguage (MainComponent& c)
    {
        auto& box = *c.languageBox;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemId (i) != box.getSelectedId())
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return box.getItemId (i) - 1;
            }
        return -1;
    }
};
