// The window program's entry point on Windows, where the portable updater screen meets its
// platform layer.
#include "Diagnostics.h"
#include "ProgramName.h"
#include "WindowsLookAndFeel.h"
#include "WindowsPlatform.h"
#include "WindowsWindow.h"

#include <memory>

class Application : public juce::JUCEApplication
{
public:
    void initialise (const juce::String&) override
    {
        look = std::make_unique<WindowsLookAndFeel> (languageTypefaces());
        mainWindow = std::make_unique<WindowsWindow> (platform);
    }

    void shutdown() override
    {
        mainWindow.reset();
        look.reset();
    }

    const juce::String getApplicationName() override { return programName; }
    const juce::String getApplicationVersion() override { return "0.0.0.1"; }

    // One instance per user's session: JUCE's own, a named mutex and a message to the first,
    // which JUCE asks for before it sends the message.
    bool moreThanOneInstanceAllowed() override
    {
        letTheFirstInstanceComeForward();
        return false;
    }

    void anotherInstanceStarted (const juce::String&) override
    {
        if (mainWindow != nullptr && mainWindow->isVisible())
            mainWindow->comeForward();
    }

    // Windows asks before it shuts down or logs off, and JUCE answers it by whether this quits. An
    // update cut short may leave the controller without working firmware: it is refused until the
    // update has ended, and the user has read why on the shut-down screen.
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr && mainWindow->isUpdating())
        {
            writeDiagnostic ("quit refused: the update goes on to its end");
            return;
        }

        quit();
    }

private:
    WindowsPlatform platform;
    std::unique_ptr<WindowsLookAndFeel> look;
    std::unique_ptr<WindowsWindow> mainWindow;
};

START_JUCE_APPLICATION (Application)
