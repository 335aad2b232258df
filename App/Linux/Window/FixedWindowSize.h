#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Tells the X window manager that `window` keeps its present size, in the screen's pixels at the
// desktop scale of the moment. JUCE 7 on X11 writes the size limits of a window that is not
// resizable and then overwrites them whenever it places the window, which leaves the window
// resizable and maximisable by the user; and it writes them in its own units, which at a desktop
// scale of 2 are half the screen's pixels.
void keepWindowSizeFixed (juce::Component& window);
