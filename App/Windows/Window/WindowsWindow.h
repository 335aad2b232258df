#pragma once

#include "UpdaterWindow.h"

// The updater's window on Windows: fixed in size, its title bar Windows' own.
class WindowsWindow : public UpdaterWindow,
                      private juce::Timer
{
public:
    // The updater screen is served by `platform`, which must outlive the window.
    explicit WindowsWindow (Platform& platform);

    // Brings the window to the front and makes it the active one, as asked by a later start of the
    // program (which let this one take the foreground: letTheFirstInstanceComeForward).
    void comeForward();

private:
    void timerCallback() override;
};

// Whether the program runs under wine rather than on Windows itself.
bool runsUnderWine();

// Windows lets a program take the foreground only when the one in it allows: a start of the
// program, in the foreground, allows the instance it hands over to.
void letTheFirstInstanceComeForward();
