#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What task bars, window lists and switchers show of a window. JUCE 7 writes the title only as
// WM_NAME, which they do not read, and one icon size; these write the EWMH properties they do read.

// The title as _NET_WM_NAME and _NET_WM_ICON_NAME, in UTF-8.
void setWindowTitle (juce::Component& window, const juce::String& title);

// The icon as _NET_WM_ICON, in every size given, so that each place takes the size it needs.
void setWindowIcon (juce::Component& window, const std::vector<juce::Image>& sizes);
