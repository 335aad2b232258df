/*
 * Drives EventLoop in small steps; the two waits that return a result eventually give up.
 */
#include "MessageLoop.h"

#include "EventLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>

bool MessageLoop::runUntil (const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    // Tested before dispatching, so a condition that already holds handles no event.
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        EventLoop::dispatchFor (std::chrono::milliseconds (1));
    }

    return true;
}

bool MessageLoop::settle()
{
    // Bounded, since handling one event may keep making another ready.
    for (int round = 0; round < 10000; ++round)
        if (! EventLoop::dispatchReady())
            return true;

    return false;
}

void MessageLoop::dispatchNext()
{
    EventLoop::dispatchNext();
}
