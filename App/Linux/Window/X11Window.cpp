// JUCE's own X11 headers, for its connection to the display and the lock it keeps on it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "X11Window.h"

void changeX11Window (juce::Component& window, const std::function<void (Display*, unsigned long)>& change)
{
    auto* peer = window.getPeer();
    auto* system = peer != nullptr ? juce::XWindowSystem::getInstanceWithoutCreating() : nullptr;
    Display* display = system != nullptr ? system->getDisplay() : nullptr;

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
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    if (system != nullptr && system->getDisplay() != nullptr)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XFlush (system->getDisplay());
    }
}
