#include "EventLoop.h"

#include <juce_events/juce_events.h>

#include <algorithm>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// A timer of the thread pool, which posts the call to the message thread when it fires.
struct WakeUp::Timer
{
    ~Timer()
    {
        // Waits for a callback under way, so that nothing it touches has gone.
        if (timer != nullptr)
            DeleteTimerQueueTimer (nullptr, timer, INVALID_HANDLE_VALUE);
    }

    static void CALLBACK fired (void* parameter, BOOLEAN)
    {
        const auto* self = static_cast<Timer*> (parameter);
        juce::MessageManager::callAsync ([call = std::weak_ptr<std::function<void()>> (self->onTime)]
        {
            // The call may destroy its WakeUp: it is made from a copy.
            if (const auto held = call.lock())
                if (const auto copy = *held)
                    copy();
        });
    }

    HANDLE timer = nullptr;
    std::shared_ptr<std::function<void()>> onTime;
};

WakeUp::WakeUp (std::chrono::steady_clock::time_point when, std::function<void()> callback) : timer (std::make_unique<Timer>())
{
    timer->onTime = std::make_shared<std::function<void()>> (std::move (callback));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (when - std::chrono::steady_clock::now()).count();
    const auto due = (DWORD) std::clamp<long long> (left + 1, 1, 0x7FFFFFFF);
    CreateTimerQueueTimer (&timer->timer, nullptr, &Timer::fired, timer.get(), due, 0, WT_EXECUTEONLYONCE);
}

WakeUp::~WakeUp() = default;
