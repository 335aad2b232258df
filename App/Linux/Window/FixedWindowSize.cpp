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
            // The position JUCE wrote when it last placed the window is kept: without one, window
            // managers place the window where they like. The peer's own position is no better: it
            // may be one the window manager told before it placed the window.
            long supplied = 0;

            if (! XGetWMNormalHints (display, handle, hints, &supplied))
                hints->flags = 0;

            hints->flags = (hints->flags & (USPosition | PPosition)) | PMinSize | PMaxSize | PSize;
            hints->min_width = hints->max_width = hints->width = bounds.getWidth();
            hints->min_height = hints->max_height = hints->height = bounds.getHeight();
            XSetWMNormalHints (display, handle, hints);
            XFree (hints);
        }
    });
}
