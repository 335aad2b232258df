// The smallest JUCE program with a 400 x 150 window: the yardstick for the updater's start-up time.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Shows a single empty, centred window with the system's title bar and does nothing more. JUCE's
// macro supplies the entry point, which runs initialise and then the message loop.
class MinimalWindowApplication : public juce::JUCEApplication
{
public:
    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::ResizableWindow> ("MinimalWindow", true);
        window->setUsingNativeTitleBar (true);
        window->centreWithSize (400, 150);
        window->setVisible (true);
    }

    // The window has to go here, while JUCE's GUI is still running, not later with the application
    // object.
    void shutdown() override { window.reset(); }

    const juce::String getApplicationName() override { return "MinimalWindow"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

private:
    std::unique_ptr<juce::ResizableWindow> window;
};

START_JUCE_APPLICATION (MinimalWindowApplication)
