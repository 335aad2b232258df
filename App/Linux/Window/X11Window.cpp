// JUCE's own X11 headers, for its connection to the display and the lock it keeps on it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "X11Window.h"

#include <X11/Xresource.h>
#include <X11/keysym.h>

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

    return juce::ModifierKeys (flags);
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
