#include "EventLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // One round of JUCE's Linux message loop: polls the registered fds and the message queue and
    // calls what is ready. With true it returns false at once when nothing is; with false it
    // waits. Declared only in JUCE's own sources, which use it the same way from other modules.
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

FdWatch::FdWatch (int watched, std::function<void()> onReadable, short events)
    : fd (watched), callback (std::make_shared<std::function<void()>> (std::move (onReadable)))
{
    juce::LinuxEventLoop::registerFdCallback (fd, [weak = std::weak_ptr<std::function<void()>> (callback)] (int)
    {
        if (const auto held = weak.lock())
            (*held)();
    }, events);
}

FdWatch::~FdWatch()
{
    juce::LinuxEventLoop::unregisterFdCallback (fd);
}
