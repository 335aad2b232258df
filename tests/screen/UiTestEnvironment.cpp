// Runs the screen tests with JUCE's GUI classes set up as the program sets them up, without a window:
// the message manager, and the desktop look that resolves typefaces through fontconfig.
#include "DesktopLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    class UiEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            desktopLook = std::make_unique<DesktopLookAndFeel> (languageTypefaces());
        }

        void TearDown() override
        {
            desktopLook.reset();
            juceInitialiser.reset();
        }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
        std::unique_ptr<DesktopLookAndFeel> desktopLook;
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new UiEnvironment());
    return RUN_ALL_TESTS();
}
