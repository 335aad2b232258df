// The rounds of the message loop that the program's own waits are made of. They rest on a call that
// JUCE does not publish (its modal loops stop for good at the application's quit, and the program
// goes on round by round after it until an update has ended): these fail if a JUCE update changes
// what that call does.
#include "EventLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    // Runs the rounds that JUCE's own start-up left ready; false if they never end.
    bool settle()
    {
        for (int round = 0; round < 10000; ++round)
            if (! EventLoop::dispatchReady())
                return true;

        return false;
    }
}

TEST (EventLoop, ARoundRunsWhatIsReadyAndSaysWhetherAnythingWas)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_TRUE (settle());
    EXPECT_FALSE (EventLoop::dispatchReady()) << "a round with nothing ready says so";

    int runs = 0;
    juce::MessageManager::callAsync ([&runs] { ++runs; });
    juce::MessageManager::callAsync ([&runs] { ++runs; });

    EXPECT_TRUE (EventLoop::dispatchReady());
    EXPECT_GE (runs, 1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (runs, 2);
}

TEST (EventLoop, AWaitingRoundRunsAMessageFromAnotherThread)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_TRUE (settle());

    std::atomic<int> runs { 0 };
    bool timedOut = false;
    // A round that never ran the message would wait for ever: the wake-up bounds the test.
    const WakeUp bound (std::chrono::steady_clock::now() + std::chrono::seconds (60), [&timedOut] { timedOut = true; });
    std::thread poster ([&runs] { juce::MessageManager::callAsync ([&runs] { ++runs; }); });

    while (runs == 0 && ! timedOut)
        EventLoop::dispatchNext();

    poster.join();
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (timedOut);
}
