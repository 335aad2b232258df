// The message loop's rounds on JUCE's own loop, the same on every platform: what each platform adds
// (fd watches on Linux, its wake-up timer) is in its layer.
#include "EventLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // One round of JUCE's message loop (Linux: it polls the registered fds and the message queue;
    // Windows: it takes the thread's next message) and calls what is ready. With true it returns
    // false at once when nothing is; with false it waits. Declared only in JUCE's own sources,
    // which use it the same way from other modules. JUCE publishes no call that serves: its modal
    // loop (runDispatchLoopUntil) stops for good at the application's quit, and is there only with
    // modal loops allowed. A JUCE without the call fails to link; one that changes what it does
    // fails tests/platform/EventLoopTest.cpp.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void EventLoop::dispatchNext()
{
    juce::dispatchNextMessageOnSystemQueue (false);
}

bool EventLoop::dispatchReady()
{
    return juce::dispatchNextMessageOnSystemQueue (true);
}

void EventLoop::dispatchFor (std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    const WakeUp wake (until);

    do
        dispatchNext();
    while (std::chrono::steady_clock::now() < until);
}
