#include "FixedWindowSize.h"

#include "X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

void keepWindowSizeFixed (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    // ICCCM's hints are in the screen's pixels; the peer's bounds are in JUCE's, which the desktop
    // scale multiplies.
    const auto bounds = (peer->getBounds().toDouble() * peer->getPlatformScaleFactor()).toNearestInt();

    changeX11Window (window, [&bounds] (Display* display, unsigned long handle)
    {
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
    });
}
