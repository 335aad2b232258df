#pragma once

#include "KeyboardFocusKeeper.h"
#include "UpdaterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The updater's window on X11. Its title and icon are written where desktops read them, and its
// fixed size follows the desktop's scale. X11 knows it by the class "QTXUpdateProgram" (WM_CLASS,
// from the application's name), which a desktop entry names as its StartupWMClass.
class MainWindow : public UpdaterWindow,
                   private juce::ComponentPeer::ScaleFactorListener,
                   private juce::Timer
{
public:
    // The updater screen is served by `platform`, which must outlive the window. The desktop's
    // scale is taken before (takeDesktopScale), so that the window is made at it.
    explicit MainWindow (Platform& platform);
    ~MainWindow() override;

    // The title is written where X desktops read it.
    void setName (const juce::String& newName) override;

    // Reached by the keys that nothing in the window took.
    bool keyPressed (const juce::KeyPress& key) override;

    // Called after each frame of the window, when what it shows may have changed.
    std::function<void()> onFrameDrawn;

private:
    // A desktop whose scale changes while the program runs changes the window's size in pixels.
    void nativeScaleFactorChanged (double newScaleFactor) override;

    void paintOverChildren (juce::Graphics&) override;
    void timerCallback() override;

    // Puts the window in the middle of the screen, its size kept fixed.
    void centreOnScreen();

    // How long JUCE keeps a window's frame image without a frame drawn, with a margin.
    static constexpr juce::uint32 frameImageKeptFor = 2000;
    juce::uint32 lastFrameTime = 0;   // ms counter of the last frame; 0 before the first

    // The screen's pixels per pixel of the program.
    double desktopScale() const;

    // Where the window's client area was last asked to be, in the screen's pixels; whether the
    // window manager had framed the window then; where the window was at the last look.
    juce::Point<int> askedCorner;
    bool placedWithFrame = false;
    std::optional<juce::Point<int>> lastSeenCorner;

    // While the window manager places the window, after its first frame, its place is looked at
    // every placingLookInterval ms for placingTime ms at most, and asked for again up to
    // centringsLeft times.
    static constexpr int placingLookInterval = 50;
    static constexpr juce::uint32 placingTime = 10000;
    juce::uint32 placingSince = 0;
    int centringsLeft = 16;

    KeyboardFocusKeeper keyboardFocusKeeper { *this };
};
