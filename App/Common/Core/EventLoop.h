#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The message loop of the thread that runs it (the message thread), one round at a time, for loops
// that end on a condition of their own rather than on the application's quit (a quit ends JUCE's
// own loop for good). Each platform layer runs it its own way.
namespace EventLoop
{
    // Waits until a platform event or a message is ready and handles it.
    void dispatchNext();

    // Handles what is ready now, without waiting; false when nothing was.
    bool dispatchReady();

    // Handles what comes for `span`, and returns then.
    void dispatchFor (std::chrono::milliseconds span);
}

// Wakes the message loop at `when`, once, for as long as this lives, and calls `onTime` there: a
// loop that waits for a condition or a deadline needs no wake-up before either.
class WakeUp
{
public:
    explicit WakeUp (std::chrono::steady_clock::time_point when, std::function<void()> onTime = {});
    ~WakeUp();

    WakeUp (const WakeUp&) = delete;
    WakeUp& operator= (const WakeUp&) = delete;

private:
    struct Timer;
    std::unique_ptr<Timer> timer;
};
