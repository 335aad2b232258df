#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace juce
{
    // One round of JUCE's Linux message loop: polls the registered fds and calls the callbacks of
    // those that are ready. With true it returns false at once when none is; with false it waits.
    // Declared only in JUCE's own sources, which use it the same way from other modules.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

bool MessageLoop::runUntil (const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

bool MessageLoop::settle()
{
    for (int round = 0; round < 10000; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return true;

    return false;
}

void MessageLoop::dispatchNext()
{
    juce::dispatchNextMessageOnSystemQueue (false);
}
