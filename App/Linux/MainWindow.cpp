#include "MainWindow.h"

#include "FixedWindowSize.h"
#include "WindowIcon.h"
#include "WindowIdentity.h"

namespace
{
    std::vector<juce::Image> iconSizes()
    {
        return { juce::ImageCache::getFromMemory (WindowIcon::qtx44_updater_16_png_pointer, WindowIcon::qtx44_updater_16_png_length),
                 juce::ImageCache::getFromMemory (WindowIcon::qtx44_updater_32_png_pointer, WindowIcon::qtx44_updater_32_png_length),
                 juce::ImageCache::getFromMemory (WindowIcon::qtx44_updater_48_png_pointer, WindowIcon::qtx44_updater_48_png_length),
                 juce::ImageCache::getFromMemory (WindowIcon::qtx44_updater_64_png_pointer, WindowIcon::qtx44_updater_64_png_length),
                 juce::ImageCache::getFromMemory (WindowIcon::qtx44_updater_128_png_pointer, WindowIcon::qtx44_updater_128_png_length) };
    }
}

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
    setWindowTitle (*this, getName());
    setWindowIcon (*this, iconSizes());

    if (auto* peer = getPeer())
        peer->addScaleFactorListener (this);

    // When the window becomes active, the keyboard goes to the updater screen, which takes Return
    // and Escape and leads Tab into its controls; the window itself has no use for the keys.
    setWantsKeyboardFocus (false);
}

MainWindow::~MainWindow()
{
    if (auto* peer = getPeer())
        peer->removeScaleFactorListener (this);
}

void MainWindow::setName (const juce::String& newName)
{
    const bool renamed = newName != getName();
    juce::ResizableWindow::setName (newName);

    if (renamed)
        setWindowTitle (*this, newName);
}

void MainWindow::nativeScaleFactorChanged (double)
{
    keepWindowSizeFixed (*this);
}

void MainWindow::userTriedToCloseWindow()
{
    // A controller whose update is cut off may be left without working firmware: the window stays
    // until the update has ended on its final screen.
    if (isUpdating())
        return;

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

bool MainWindow::isUpdating() const
{
    return mainComponent != nullptr && mainComponent->getSequence() == SEQ_UPDATING;
}
