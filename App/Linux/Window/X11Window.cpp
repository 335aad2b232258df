// JUCE's own X11 headers, for its connection to the display and the lock it keeps on it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstring>

namespace
{
    Display* juceDisplay()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        return system != nullptr ? system->getDisplay() : nullptr;
    }

    // X has no fixed modifier for Alt: it is whichever one the Alt key is mapped to, which is how
    // JUCE finds it too.
    unsigned int altMask (Display* display)
    {
        const auto altKey = XKeysymToKeycode (display, XK_Alt_L);
        XModifierKeymap* mapping = altKey != 0 ? XGetModifierMapping (display) : nullptr;
        unsigned int mask = 0;

        if (mapping == nullptr)
            return mask;

        for (int modifier = 0; modifier < 8; ++modifier)
            for (int key = 0; key < mapping->max_keypermod; ++key)
                if (mapping->modifiermap[modifier * mapping->max_keypermod + key] == altKey)
                    mask = 1u << modifier;

        XFreeModifiermap (mapping);
        return mask;
    }

    // The frame's left and top edges as the window manager tells them (_NET_FRAME_EXTENTS, left,
    // right, top, bottom): none before it tells them.
    std::optional<juce::Point<int>> toldFrameCorner (Display* display, ::Window window)
    {
        const Atom extents = XInternAtom (display, "_NET_FRAME_EXTENTS", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::optional<juce::Point<int>> corner;

        if (extents != None
            && XGetWindowProperty (display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                   &count, &remaining, &data) == Success
            && data != nullptr && format == 32 && count == 4)
        {
            // Xlib hands 32-bit items over as longs.
            const auto* sides = reinterpret_cast<const long*> (data);
            corner = juce::Point<int> { (int) sides[0], (int) sides[2] };
        }

        if (data != nullptr)
            XFree (data);

        return corner;
    }

    // The frame's left and top edges as X has them: from the corner of the window manager's
    // outermost window around `window` (the root's child that holds it) to the client area's.
    // outermost window around `window` (the root's child that holds it) to the client area's:
    // none while the window is a child of the root, as before the window manager has framed it.
    std::optional<juce::Point<int>> measuredFrameCorner (Display* display, ::Window window)
    {
        const ::Window root = DefaultRootWindow (display);
        ::Window outermost = window;

        for (::Window at = window; at != root && at != None;)
        {
            ::Window rootReturned = None, parent = None;
            ::Window* children = nullptr;
            unsigned int childCount = 0;

            if (! XQueryTree (display, at, &rootReturned, &parent, &children, &childCount))
                return std::nullopt;

            if (children != nullptr)
                XFree (children);

            outermost = at;
            at = parent;
        }

        if (outermost == window)
            return std::nullopt;

        int clientX = 0, clientY = 0, frameX = 0, frameY = 0;
        ::Window child = None;
        XTranslateCoordinates (display, window, root, 0, 0, &clientX, &clientY, &child);
        XTranslateCoordinates (display, outermost, root, 0, 0, &frameX, &frameY, &child);
        return juce::Point<int> { clientX - frameX, clientY - frameY };
    }
}

void changeX11Window (juce::Component& window, const std::function<void (Display*, unsigned long)>& change)
{
    auto* peer = window.getPeer();
    Display* display = peer != nullptr ? juceDisplay() : nullptr;

    if (display == nullptr)
        return;

    // JUCE's connection, which has the window already: no other connection need be set up. JUCE's
    // lock keeps its own use of the connection out meanwhile.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    change (display, (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    XFlush (display);
}

void flushX11Requests()
{
    if (Display* display = juceDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XFlush (display);
    }
}

std::optional<juce::ModifierKeys> modifierKeysHeldNow()
{
    Display* display = juceDisplay();

    if (display == nullptr)
        return std::nullopt;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root, child;
    int rootX, rootY, x, y;
    unsigned int state = 0;

    // The modifiers' state comes back whichever screen the pointer is on.
    XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &state);

    int flags = 0;

    if ((state & ShiftMask) != 0)
        flags |= juce::ModifierKeys::shiftModifier;

    if ((state & ControlMask) != 0)
        flags |= juce::ModifierKeys::ctrlModifier;

    if ((state & altMask (display)) != 0)
        flags |= juce::ModifierKeys::altModifier;

    if ((state & Button1Mask) != 0)
        flags |= juce::ModifierKeys::leftButtonModifier;

    if ((state & Button2Mask) != 0)
        flags |= juce::ModifierKeys::middleButtonModifier;

    if ((state & Button3Mask) != 0)
        flags |= juce::ModifierKeys::rightButtonModifier;

    return juce::ModifierKeys (flags);
}

bool placeClientArea (juce::Component& window, juce::Point<int> position, double desktopScale)
{
    bool placed = false;

    changeX11Window (window, [position, desktopScale, &placed] (Display* display, unsigned long handle)
    {
        // A window manager puts the corner of its frame where a window asks to be (ICCCM's
        // NorthWest gravity): the window asks to be the frame's edges above and left of the place
        // for its client area. The edges are those the window manager tells, once the frame X has
        // around the window agrees, give or take the pixel of an invisible border (mutter): before
        // that, the window manager is still framing the window. KWin's Wayland session at a desktop
        // scale above 1 tells its frame in its own units, not in the X pixels the frame takes: there
        // the frame X has is the one.
        const auto told = toldFrameCorner (display, handle);
        const auto measured = measuredFrameCorner (display, handle);

        if (! told || ! measured)
            return;

        const auto edge = [desktopScale] (int toldEdge, int measuredEdge) -> std::optional<int>
        {
            if (std::abs (measuredEdge - toldEdge) <= 1)
                return toldEdge;

            if (desktopScale > 1.0 && std::abs (measuredEdge - toldEdge * desktopScale) <= 1.0)
                return measuredEdge;

            return std::nullopt;
        };
        const auto left = edge (told->x, measured->x);
        const auto top = edge (told->y, measured->y);

        if (! left || ! top)
            return;

        const juce::Point<int> frameCorner = position - juce::Point<int> { *left, *top };
        XMoveWindow (display, handle, frameCorner.x, frameCorner.y);

        // A window manager that places the window when it first shows it (mutter) takes the place
        // from its size hints, where JUCE wrote the client area's corner as the frame's.
        if (XSizeHints* hints = XAllocSizeHints())
        {
            long supplied = 0;

            if (XGetWMNormalHints (display, handle, hints, &supplied))
            {
                hints->flags |= USPosition;
                hints->x = frameCorner.x;
                hints->y = frameCorner.y;
                XSetWMNormalHints (display, handle, hints);
            }

            XFree (hints);
        }

        placed = true;
    });

    return placed;
}

std::optional<juce::Point<int>> clientAreaCorner (juce::Component& window)
{
    std::optional<juce::Point<int>> corner;

    changeX11Window (window, [&corner] (Display* display, unsigned long handle)
    {
        int x = 0, y = 0;
        ::Window child = None;

        if (XTranslateCoordinates (display, handle, DefaultRootWindow (display), 0, 0, &x, &y, &child))
            corner = juce::Point<int> { x, y };
    });

    return corner;
}

juce::String x11DisplayName()
{
    Display* display = juceDisplay();

    if (display == nullptr)
        return {};

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::String::fromUTF8 (XDisplayString (display));
}

std::optional<int> xsettingsInteger (const juce::String& name)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* settings = system != nullptr ? system->getXSettings() : nullptr;

    if (settings == nullptr)
        return std::nullopt;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto setting = settings->getSetting (name);

    if (setting.type != juce::XWindowSystemUtilities::XSetting::Type::integer)
        return std::nullopt;

    return setting.integerValue;
}

juce::String x11Resource (const juce::String& name)
{
    Display* display = juceDisplay();

    if (display == nullptr)
        return {};

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const char* resources = XResourceManagerString (display);

    if (resources == nullptr)
        return {};

    // Xlib's own parser reads the string as xrdb wrote it, comments and continued lines included.
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase (resources);

    if (database == nullptr)
        return {};

    char* type = nullptr;
    XrmValue value {};
    juce::String result;

    if (XrmGetResource (database, name.toRawUTF8(), name.toRawUTF8(), &type, &value) && value.addr != nullptr)
        result = juce::String::fromUTF8 (value.addr, (int) ::strnlen (value.addr, value.size));

    XrmDestroyDatabase (database);
    return result;
}
