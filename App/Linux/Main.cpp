// The program's entry point on a Linux desktop, where the portable updater screen meets its
// platform layer.
#include "AtspiBridge.h"
#include "DesktopLookAndFeel.h"
#include "DesktopScale.h"
#include "Diagnostics.h"
#include "InstanceChannel.h"
#include "LinuxPlatform.h"
#include "MainWindow.h"
#include "ProgramName.h"
#include "PreferredLanguages.h"
#include "Console.h"
#include "QuitSignals.h"
#include "TxtLoader.h"
#include "TypefaceWarmUp.h"
#include "X11Window.h"

#include <csignal>
#include <cstdio>
#include <memory>

class Application : public juce::JUCEApplication
{
public:
    Application() = default;
    ~Application() override = default;

    void initialise (const juce::String& commandLine) override
    {
        // Started where no X display answers (a console, ssh without X forwarding), the window has
        // nowhere to go: the program says so and ends.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            writeDiagnostic (("no X display to show the window on (DISPLAY is \"" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})
                             + "\"): start it in a desktop session, or update from the command line with qtx-updtool").toStdString());
            setApplicationReturnValue (1);
            quit();
            return;
        }

        instanceChannel = std::make_unique<InstanceChannel> (getApplicationName(), [this] (const juce::String& otherCommandLine)
        {
            anotherInstanceStarted (otherCommandLine);
            // The later instance may be on another display of the user's, where nothing comes
            // forward: it is told where the window is.
            return mainWindow != nullptr && mainWindow->isVisible() ? x11DisplayName() : juce::String();
        });

        if (! instanceChannel->claim (commandLine))
        {
            quit();   // the running instance has been told, has come to the front, and said where
            return;
        }

        // Ctrl+C in the terminal and a plain kill quit as the application's own quit does: an
        // update in progress is stopped before the window goes. The terminal that started the
        // program going away is no reason to cut an update short: it ends on its own screen.
        quitSignals = std::make_unique<QuitSignals> ([this] (int signal)
        {
            if (signal == SIGHUP && mainWindow != nullptr && mainWindow->isUpdating())
                writeDiagnostic ("hang-up ignored: the update goes on to its end");
            else
                systemRequestedQuit();
        });
        desktopLook = std::make_unique<DesktopLookAndFeel> (languageTypefaces());
        // The window is made at the desktop's scale, so it is centred and sized in the screen's
        // pixels.
        takeDesktopScale();
        mainWindow = std::make_unique<MainWindow> (platform);

        // Screen readers find the window once it is on the screen.
        accessibility = std::make_unique<AtspiBridge> (getApplicationName());
        mainWindow->onFrameDrawn = [this] { accessibility->screenChanged(); };
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
            mainWindow->onFrameDrawn = nullptr;

        accessibility.reset();
        mainWindow.reset();
        desktopLook.reset();
        quitSignals.reset();
        instanceChannel.reset();
    }

    const juce::String getApplicationName() override { return programName; }
    const juce::String getApplicationVersion() override { return "0.0.0.1"; }
    // One instance per user, kept by instanceChannel. JUCE's own check on Linux takes a lock in
    // /var/tmp shared by every user of the machine and never tells the running instance, so it
    // stays switched off.
    bool moreThanOneInstanceAllowed() override { return true; }

    void anotherInstanceStarted (const juce::String&) override
    {
        if (mainWindow != nullptr && mainWindow->isVisible())
            mainWindow->toFront (true);
    }

private:
    LinuxPlatform platform;
    std::unique_ptr<InstanceChannel> instanceChannel;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<DesktopLookAndFeel> desktopLook;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<AtspiBridge> accessibility;
};

int main (int argc, char* argv[])
{
    Console::prepare();

    // Asked from a terminal what the program is, it says so and shows no window.
    if (argc >= 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h"))
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
        std::printf ("Usage: %s\n"
                     "Updates the firmware of a QTX-44 DJ controller on USB, in a window, from the update file\n"
                     "beside the program: %s/QTX-44_UP.upd\n"
                     "Choose a language and press OK, then Start.\n"
                     "qtx-updtool does the same from the command line, for one controller or a bench of them.\n",
                     juce::File (argv[0]).getFileName().toRawUTF8(), folder.getFullPathName().toRawUTF8());
        return 0;
    }

    // JUCE spends its first moments asking gsettings about the desktop: the first screen's
    // typefaces are found meanwhile.
    const TypefaceWarmUp typefaces (languageTypefaces()[TxtLoader::matchLocale (PreferredLanguages::fromEnvironment())]);

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Application(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
