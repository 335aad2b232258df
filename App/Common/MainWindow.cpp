/*
 * Sizes the window to its content, which must be set before centring reads the width and height,
 * and turns closing into a quit request.
 */
#include "MainWindow.h"

MainWindow::MainWindow()
    : juce::ResizableWindow (initialName, true)
{
    mainComponent = new MainComponent();
    setContentOwned (mainComponent, true);
    centreWithSize (getWidth(), getHeight());
    setAlwaysOnTop (true);
    setVisible (true);
    setUsingNativeTitleBar (true);
}

void MainWindow::userTriedToCloseWindow()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
