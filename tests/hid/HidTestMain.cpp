// Runs the device link's tests with JUCE's message manager on this thread, as the program has it,
// so that the fd callbacks the device link registers are dispatched. No display is needed.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
    class MessageManagerEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new MessageManagerEnvironment());
    return RUN_ALL_TESTS();
}
