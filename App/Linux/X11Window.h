#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

typedef struct _XDisplay Display;

// Changes the X window of `window`'s peer on a connection of our own: a window's properties belong
// to the window, whoever writes them. Nothing happens without a peer or an X display.
void changeX11Window (juce::Component& window, const std::function<void (Display* display, unsigned long handle)>& change);
