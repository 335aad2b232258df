#include "FixedWindowSize.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

void keepWindowSizeFixed (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    // A connection of our own: the hints are properties of the window, whoever writes them.
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const auto handle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    const auto bounds = peer->getBounds();

    if (XSizeHints* hints = XAllocSizeHints())
    {
        hints->flags = PMinSize | PMaxSize | PSize | PPosition;
        hints->min_width = hints->max_width = hints->width = bounds.getWidth();
        hints->min_height = hints->max_height = hints->height = bounds.getHeight();
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        XSetWMNormalHints (display, handle, hints);
        XFree (hints);
    }

    XCloseDisplay (display);
}
