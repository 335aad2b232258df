#include "EventLoop.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <sys/timerfd.h>
#include <unistd.h>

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

void EventLoop::dispatchFor (std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    const WakeUp wake (until);

    do
        dispatchNext();
    while (std::chrono::steady_clock::now() < until);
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

WakeUp::WakeUp (std::chrono::steady_clock::time_point when, std::function<void()> callback) : onTime (std::move (callback))
{
    timer = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);

    if (timer < 0)
        return;

    // steady_clock is CLOCK_MONOTONIC: the time left is set relative to now.
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds> (when - std::chrono::steady_clock::now()).count();
    const auto nanoseconds = std::max<long long> (1, left);
    const itimerspec once { {}, { (time_t) (nanoseconds / 1000000000), (long) (nanoseconds % 1000000000) } };
    timerfd_settime (timer, 0, &once, nullptr);
    watch = std::make_unique<FdWatch> (timer, [this]
    {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const auto read = ::read (timer, &expirations, sizeof (expirations));

        // The call may destroy this object: it is made from a copy, and nothing is touched after it.
        if (const auto call = onTime)
            call();
    });
}

WakeUp::~WakeUp()
{
    watch.reset();

    if (timer >= 0)
        close (timer);
}
