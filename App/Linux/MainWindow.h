#pragma once

#include "MainComponent.h"
#include "ProgramName.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The one fixed-size, always-on-top window; its whole client area is the updater screen.
class MainWindow : public juce::ResizableWindow
{
public:
    static constexpr const char* initialName = programName;

    // The updater screen is served by `platform`, which must outlive the window.
    explicit MainWindow (Platform& platform);
    ~MainWindow() override = default;

    // The window manager's close button is the Linux desktop's way of asking the program to quit;
    // while an update runs it is not heeded.
    void userTriedToCloseWindow() override;

    MainComponent* getMainComponent() const { return mainComponent; }

private:
    MainComponent* mainComponent = nullptr;   // owned by the window as its content component
};
