#pragma once

#include "MainComponent.h"
#include "ProgramName.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The one fixed-size, always-on-top window with the desktop's own title bar; its whole client area
// is the updater screen. The platform layer puts it on the desktop.
class UpdaterWindow : public juce::ResizableWindow
{
public:
    static constexpr const char* initialName = programName;

    // The updater screen is served by `platform`, which must outlive the window.
    explicit UpdaterWindow (Platform& platform);

    // The updater screen names the window in the language it shows.
    void setName (const juce::String& newName) override;

    // The close button and Alt+F4 are the desktop's way of asking the program to quit; while an
    // update runs they are not heeded.
    void userTriedToCloseWindow() override;

    // The desktop offers its close button, Alt+F4 and its close action for the window; it stays
    // fixed in size and cannot be maximised.
    int getDesktopWindowStyleFlags() const override;

    // Whether an update runs now: from Start to its final screen.
    bool isUpdating() const;

protected:
    MainComponent* mainComponent = nullptr;   // owned by the window as its content component
};
