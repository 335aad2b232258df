#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Tells the X window manager that `window` keeps its present size. JUCE 7 on X11 writes the size
// limits of a window that is not resizable and then overwrites them whenever it places the window,
// which leaves the window resizable and maximisable by the user.
void keepWindowSizeFixed (juce::Component& window);
