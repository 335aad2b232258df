/*
 * Writes a window's title and icon into X properties, replacing what was there, through
 * changeX11Window, which runs each lambda before it returns, so the references to locals they
 * capture stay valid.
 */
#include "WindowIdentity.h"

#include "X11Window.h"

#include <X11/Xatom.h>
#include <cstring>
#include <X11/Xlib.h>

void setWindowTitle (juce::Component& window, const juce::String& title)
{
    changeX11Window (window, [&title] (Display* display, unsigned long handle)
    {
        const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
        const char* text = title.toRawUTF8();
        // The property's format of 8 bits makes this a count of bytes: five letters of which one
        // is "é" give 6. The closing zero is not sent.
        const auto length = (int) std::strlen (text);

        for (const char* property : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
            XChangeProperty (display, handle, XInternAtom (display, property, False), utf8, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (text), length);
    });
}

void setWindowIcon (juce::Component& window, const std::vector<juce::Image>& sizes)
{
    // Each size is its width, its height and its pixels as ARGB, one CARDINAL each: for Xlib, that
    // is one long each, whatever its size.
    std::vector<unsigned long> data;

    for (const auto& image : sizes)
    {
        if (! image.isValid())
            continue;

        data.push_back ((unsigned long) image.getWidth());
        data.push_back ((unsigned long) image.getHeight());

        // Row by row from the top, so a 16 by 16 image adds 2 + 256 = 258 items.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                data.push_back ((unsigned long) image.getPixelAt (x, y).getARGB());
    }

    // With no valid image the window keeps the icon property it has.
    if (data.empty())
        return;

    changeX11Window (window, [&data] (Display* display, unsigned long handle)
    {
        XChangeProperty (display, handle, XInternAtom (display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (data.data()), (int) data.size());
    });
}
