#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

typedef struct _XDisplay Display;

// Changes the X window of `window`'s peer on JUCE's connection to the display, under JUCE's lock.
// Nothing happens without a peer or an X display.
void changeX11Window (juce::Component& window, const std::function<void (Display* display, unsigned long handle)>& change);

// Sends what JUCE's connection to the display holds back now, rather than when the message loop
// next waits.
void flushX11Requests();

// The modifier keys and mouse buttons that the X server has down now, as JUCE's flags (Shift, Ctrl,
// Alt, the left, middle and right buttons): none without an X display.
std::optional<juce::ModifierKeys> modifierKeysHeldNow();

// The integer that the desktop's XSETTINGS manager serves under `name`, as JUCE read it: none
// without a manager, without the setting, or with a setting of another type.
std::optional<int> xsettingsInteger (const juce::String& name);

// The value of X resource `name` (such as "Xft.dpi") in the resource string that xrdb keeps on the
// display: empty without one.
juce::String x11Resource (const juce::String& name);

// The X display of JUCE's connection, by the name it was opened with (":1"): empty without one.
juce::String x11DisplayName();

// Moves the X window of `window`'s peer so that its client area's corner is at `position`, in the
// screen's pixels, with the window manager's frame around it. `desktopScale` is the screen's
// pixels per pixel of the program. Nothing is moved, and false returned, until the window manager
// has framed the window and told of its frame; nor without a peer or an X display.
bool placeClientArea (juce::Component& window, juce::Point<int> position, double desktopScale);

// Where the corner of `window`'s client area is on the screen now, in the screen's pixels, as the X
// server has it: none without a peer or an X display.
std::optional<juce::Point<int>> clientAreaCorner (juce::Component& window);
