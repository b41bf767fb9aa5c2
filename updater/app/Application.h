#pragma once

#include "app/AccessHint.h"
#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "app/WindowDestroyWatch.h"
#include "look/DefaultLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The application object the framework drives.
class Application : public juce::JUCEApplication
{
public:
    static constexpr const char* kApplicationName = "VXMUpdateProgram";
    static constexpr const char* kApplicationVersion = VXM_APPLICATION_VERSION; // project() in CMakeLists.txt

    Application() = default;
    ~Application() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    // The system's request to end: during a transfer the program ends once
    // the update has been ended on the controller, with the message loop
    // running all the while.
    void systemRequestedQuit() override;

private:
    // The system's requests to end the program, from start-up to shutdown.
    std::unique_ptr<QuitSignals> quitSignals;
    // The look outlives the window that uses it.
    std::unique_ptr<DefaultLookAndFeel> lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    // Another client's destruction of the window is a request to end.
    std::unique_ptr<WindowDestroyWatch> windowWatch;
    // Once the window's device link has listed the devices.
    std::unique_ptr<AccessHint> accessHint;
};
