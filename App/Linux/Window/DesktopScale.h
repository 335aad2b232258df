#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The scale an X desktop asks its windows to be drawn at, as GTK's applications take it: the
// XSETTINGS value Gdk/WindowScalingFactor that GNOME's and KDE's settings daemons serve, else the
// GDK_SCALE a user sets in the session's environment, else the font DPI of the X resource Xft.dpi
// (96 for each whole step). None when the desktop serves none that makes sense.
std::optional<double> desktopScaleServed();

// Each source's text, as found: a whole scale ("2") and a font DPI ("192"). Anything else, and a
// scale below 1 or above 8, is no scale.
std::optional<double> scaleFromWholeNumber (const juce::String& text);
std::optional<double> scaleFromFontDpi (const juce::String& text);

// JUCE 7 reads the desktop's scale only when the window manager sets _NET_WORKAREA on the root
// window; KWin sets none, and JUCE then draws every window at scale 1. Where JUCE found no scale
// but the desktop serves one, it becomes JUCE's global scale: windows are made and drawn at it, in
// the screen's pixels. Where JUCE found the scale itself, it is left as it is.
void takeDesktopScale();
