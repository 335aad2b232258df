#include "MainWindow.h"

#include "FixedWindowSize.h"

MainWindow::MainWindow (Platform& platform)
    : juce::ResizableWindow (initialName, true)
{
    mainComponent = new MainComponent (platform);
    setContentOwned (mainComponent, true);
    centreWithSize (getWidth(), getHeight());
    setAlwaysOnTop (true);
    setVisible (true);
    setUsingNativeTitleBar (true);

    // Until the native title bar is switched on the window drew a one-pixel border of its own, and
    // fitting the content made the window 402 x 152; without the border the content would take all
    // of that. The client area is the updater screen's own size.
    setContentComponentSize (MainComponent::width, MainComponent::height);
    keepWindowSizeFixed (*this);
}

void MainWindow::userTriedToCloseWindow()
{
    // A controller whose update is cut off may be left without working firmware: the window stays
    // until the update has ended on its final screen.
    if (mainComponent != nullptr && mainComponent->getSequence() == SEQ_UPDATING)
        return;

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
