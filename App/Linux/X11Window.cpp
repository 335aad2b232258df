/*
 * Runs the caller's change on a display connection opened for that one call; closing it also sends
 * the requests Xlib still buffers.
 */
#include "X11Window.h"

#include <X11/Xlib.h>

void changeX11Window (juce::Component& window, const std::function<void (Display*, unsigned long)>& change)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    change (display, (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    XCloseDisplay (display);
}
