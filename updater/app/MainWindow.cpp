#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/MainWindowFrame.h"
#include "main/MainComponent.h"

MainWindow::MainWindow()
    : juce::ResizableWindow (Application::kApplicationName, true), mainComponent (new MainComponent())
{
    setResizable (false, false);
    // The focus belongs to the content's buttons: a window that takes it
    // itself when it is activated would leave the keys to nothing.
    setWantsKeyboardFocus (false);
    setContentOwned (mainComponent, true);
    centreWithSize (getWidth(), getHeight());
    setAlwaysOnTop (true);
    setVisible (true);
    // Drops the window's own frame; the content is laid out again at its
    // final size, which is the first screen rebuild inside the window.
    setUsingNativeTitleBar (true);
}

MainWindow::~MainWindow() = default;

juce::BorderSize<int> MainWindow::getBorderThickness()
{
    if (isUsingNativeTitleBar() || isKioskMode())
        return {};
    return juce::BorderSize<int> (mainwindow::kOwnFrameThickness);
}
