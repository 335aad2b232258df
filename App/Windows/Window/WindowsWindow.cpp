#include "WindowsWindow.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
    // Often enough that a click's change is on the screen before the next frame of a 60 Hz display.
    constexpr int repaintInterval = 15;
}

bool runsUnderWine()
{
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

void letTheFirstInstanceComeForward()
{
    AllowSetForegroundWindow (ASFW_ANY);
}

WindowsWindow::WindowsWindow (Platform& platform)
    : UpdaterWindow (platform)
{
    setResizable (false, false);
    addToDesktop();
    // The client area is the updater screen's own size, whatever border the window had while its
    // content was fitted.
    setContentComponentSize (MainComponent::width, MainComponent::height);
    setVisible (true);

    // JUCE on Windows paints what has changed when DXGI says the display's vertical blank has come.
    // Wine only pretends to wait for it and never says so: after the first frame nothing changed
    // reaches the screen, however the user clicks. Under wine alone the pending paints are done on
    // a timer instead.
    if (runsUnderWine())
        startTimer (repaintInterval);
}

void WindowsWindow::timerCallback()
{
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void WindowsWindow::comeForward()
{
    // JUCE only raises the window; Windows activates it when asked for the foreground.
    toFront (true);

    if (auto* peer = getPeer())
        SetForegroundWindow (static_cast<HWND> (peer->getNativeHandle()));
}
