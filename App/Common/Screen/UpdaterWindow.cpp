#include "UpdaterWindow.h"

#include "Diagnostics.h"

UpdaterWindow::UpdaterWindow (Platform& platform)
    : juce::ResizableWindow (initialName, false)
{
    // The native title bar is chosen before the window is on the desktop: chosen for a window on the
    // desktop, it makes the window anew.
    setUsingNativeTitleBar (true);
    // JUCE 7 counts a native frame in whole logical pixels. Where the desktop's scale makes a side of
    // the frame a fraction of one (3 physical pixels at 200 %), JUCE sizes the window so that its
    // client area is a pixel or two larger than the screen: there the window's own background shows,
    // which is the screen's.
    setBackgroundColour (BackgroundColour);
    mainComponent = new MainComponent (platform);
    setContentOwned (mainComponent, true);
    centreWithSize (getWidth(), getHeight());
    setAlwaysOnTop (true);
}

void UpdaterWindow::setName (const juce::String& newName)
{
    juce::ResizableWindow::setName (newName);
    // Assistive technology names the window by its title too.
    setTitle (newName);
}

int UpdaterWindow::getDesktopWindowStyleFlags() const
{
    // JUCE asks the window manager for the close function only for a window that draws its own
    // close button; without it, KWin offers no way to close the window at all.
    return juce::ResizableWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowHasCloseButton;
}

void UpdaterWindow::userTriedToCloseWindow()
{
    // A controller whose update is cut off may be left without working firmware: the window stays
    // until the update has ended on its final screen. One who closed it from a terminal learns why.
    if (isUpdating())
    {
        writeDiagnostic ("close ignored: the update goes on to its end");
        return;
    }

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

bool UpdaterWindow::isUpdating() const
{
    return mainComponent != nullptr && mainComponent->getSequence() == SEQ_UPDATING;
}
