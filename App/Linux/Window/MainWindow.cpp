#include "MainWindow.h"

#include "FixedWindowSize.h"
#include "X11Window.h"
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
    : UpdaterWindow (platform)
{
    // The title bar is chosen already: the window is made once.
    addToDesktop();

    // The client area is the updater screen's own size, whatever border the window had while its
    // content was fitted.
    setContentComponentSize (MainComponent::width, MainComponent::height);
    keepWindowSizeFixed (*this);
    setWindowTitle (*this, getName());

    // The window manager is asked to map the window with its size and title, and does so while the
    // program goes on. The icon's sizes, some 90 kB that the window manager reads when it maps a
    // window that has them, follow.
    setVisible (true);
    flushX11Requests();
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
    UpdaterWindow::setName (newName);

    if (renamed)
        setWindowTitle (*this, newName);
}

void MainWindow::nativeScaleFactorChanged (double)
{
    keepWindowSizeFixed (*this);
}

void MainWindow::paintOverChildren (juce::Graphics&)
{
    // JUCE draws each frame into an image, which it lets go after 3 s without a frame; making the
    // image anew it places the window again and writes size hints without the fixed size. That is
    // before this frame's painting: the fixed size is written after it.
    const auto now = juce::Time::getMillisecondCounter();

    if (lastFrameTime == 0)
    {
        // A window manager may tell the window where it is before it has placed it (KWin: the
        // screen's corner), and JUCE's first frame then asks for that place as the program's own.
        // The window goes back to the middle once that frame is done, and stays there while the
        // window manager frames and places it.
        juce::MessageManager::callAsync ([window = juce::Component::SafePointer<MainWindow> (this)]
        {
            if (window != nullptr)
            {
                window->placingSince = juce::Time::getMillisecondCounter();
                window->centreOnScreen();
                window->startTimer (placingLookInterval);
            }
        });
    }

    if (lastFrameTime == 0 || now - lastFrameTime >= frameImageKeptFor)
        keepWindowSizeFixed (*this);

    lastFrameTime = now;

    if (onFrameDrawn)
        onFrameDrawn();
}

void MainWindow::centreOnScreen()
{
    centreWithSize (getWidth(), getHeight());

    // JUCE asks for a place only when it differs from the one it believes the window is at, and
    // learns of the frame only after the window manager has placed the window. So it takes the
    // place it asked for at the start as the window's, while window managers put their frame's
    // corner there (mutter, KWin), or the window in the screen's corner (KWin, the first window of
    // a session), and frame the window after its first frame. The place is asked for again, in the
    // screen's pixels, once the window manager has framed the window.
    if (auto* peer = getPeer())
    {
        askedCorner = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds().getTopLeft());
        placedWithFrame = placeClientArea (*this, askedCorner, desktopScale());
    }

    --centringsLeft;
    // JUCE writes size hints without the fixed size when it moves the window.
    keepWindowSizeFixed (*this);
}

double MainWindow::desktopScale() const
{
    auto* peer = getPeer();
    return peer != nullptr ? peer->getBounds().getWidth() * peer->getPlatformScaleFactor() / getWidth() : 1.0;
}

void MainWindow::timerCallback()
{
    // The window manager has placed the window once it is where it was asked to be with its frame.
    // Until then each of its moves elsewhere (its own placement, or requests it had yet to carry
    // out, made before the frame was known) is followed by the window's place asked for again.
    // A move with a mouse button down is the user's, as is any move after the placing time.
    const auto corner = clientAreaCorner (*this);
    const auto held = modifierKeysHeldNow();

    if (! corner.has_value() || centringsLeft <= 0
        || juce::Time::getMillisecondCounter() - placingSince > placingTime
        || (held.has_value() && held->isAnyMouseButtonDown())
        || (placedWithFrame && *corner == askedCorner))
    {
        stopTimer();
        return;
    }

    if (! placedWithFrame)
        placedWithFrame = placeClientArea (*this, askedCorner, desktopScale());
    else if (corner != lastSeenCorner)
        centreOnScreen();

    lastSeenCorner = corner;
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    // JUCE follows the modifier keys by their presses and releases alone. A window manager that
    // takes a combination for itself, as openbox takes Alt+F4, holds the keyboard until the keys are
    // let go: the window never sees Alt go up, and JUCE takes every later key for one with Alt, which
    // the screen leaves alone. A key nobody took is held against what X has down now: one with a
    // modifier that is no longer down is given again without it, and JUCE forgets that modifier.
    const auto heldNow = modifierKeysHeldNow();
    auto* peer = getPeer();

    if (! heldNow.has_value() || peer == nullptr)
        return false;

    const int keyFlags = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
    const int stale = key.getModifiers().getRawFlags() & keyFlags & ~heldNow->getRawFlags();

    if (stale == 0)
        return false;

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (stale);
    return peer->handleKeyPress (juce::KeyPress (key.getKeyCode(), key.getModifiers().withoutFlags (stale), key.getTextCharacter()));
}
