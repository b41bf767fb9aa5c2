#include "app/Application.h"

#include "main/MainComponent.h"

#include "win32.h"

Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    // Before the window, which opens the device link: a quit request that
    // comes while it is being built waits for the message loop and then ends
    // the program through the whole teardown.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
    lookAndFeel = std::make_unique<DefaultLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    mainWindow = std::make_unique<MainWindow>();
    windowWatch = std::make_unique<WindowDestroyWatch> (*mainWindow, [this] { systemRequestedQuit(); });
    accessHint = std::make_unique<AccessHint>();
}

void Application::shutdown()
{
    accessHint.reset();
    windowWatch.reset(); // before the window goes, which destroys it
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    // Last: a request while the window waits for the worker changes nothing.
    quitSignals.reset();
}

const juce::String Application::getApplicationName() { return kApplicationName; }

const juce::String Application::getApplicationVersion() { return kApplicationVersion; }

bool Application::moreThanOneInstanceAllowed()
{
    // Lets whichever instance is running come to the front for the other.
    AllowSetForegroundWindow (ASFW_ANY);
    return false;
}

void Application::systemRequestedQuit()
{
    if (mainWindow == nullptr)
    {
        quit();
        return;
    }
    mainWindow->content().systemQuitRequested ([] { quit(); });
}

void Application::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr && mainWindow->isVisible())
        mainWindow->toFront (true);
}
