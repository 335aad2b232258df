#include "FdWatch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <sys/timerfd.h>
#include <unistd.h>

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

// A timerfd that the message loop watches.
struct WakeUp::Timer
{
    ~Timer()
    {
        watch.reset();

        if (fd >= 0)
            close (fd);
    }

    int fd = -1;
    std::function<void()> onTime;
    std::unique_ptr<FdWatch> watch;
};

WakeUp::WakeUp (std::chrono::steady_clock::time_point when, std::function<void()> callback) : timer (std::make_unique<Timer>())
{
    timer->onTime = std::move (callback);
    timer->fd = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);

    if (timer->fd < 0)
        return;

    // steady_clock is CLOCK_MONOTONIC: the time left is set relative to now.
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds> (when - std::chrono::steady_clock::now()).count();
    const auto nanoseconds = std::max<long long> (1, left);
    const itimerspec once { {}, { (time_t) (nanoseconds / 1000000000), (long) (nanoseconds % 1000000000) } };
    timerfd_settime (timer->fd, 0, &once, nullptr);
    timer->watch = std::make_unique<FdWatch> (timer->fd, [this]
    {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const auto read = ::read (timer->fd, &expirations, sizeof (expirations));

        // The call may destroy this object: it is made from a copy, and nothing is touched after it.
        if (const auto call = timer->onTime)
            call();
    });
}

WakeUp::~WakeUp() = default;
