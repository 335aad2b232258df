#pragma once

#include <chrono>
#include <functional>
#include <memory>

// JUCE's Linux message loop, one round at a time, for loops that end on a condition of their own
// rather than on the application's quit (a quit ends JUCE's own loop for good).
namespace EventLoop
{
    // Waits until an fd callback or a message is ready (at most about two seconds) and handles it.
    void dispatchNext();

    // Handles what is ready now, without waiting; false when nothing was.
    bool dispatchReady();

    // Handles what comes for `span`, and returns then.
    void dispatchFor (std::chrono::milliseconds span);
}

// Calls `onReadable` on the message thread whenever `fd` is readable (or has hung up), or is ready
// for what `events` asks (poll's flags), for as long as this lives. The message loop gathers the
// callbacks of a round before it makes them: one gathered before this went does nothing, so that an
// earlier callback of the same round may end the watch.
class FdWatch
{
public:
    FdWatch (int fd, std::function<void()> onReadable, short events = 1 /* POLLIN */);
    ~FdWatch();

    FdWatch (const FdWatch&) = delete;
    FdWatch& operator= (const FdWatch&) = delete;

private:
    const int fd;
    std::shared_ptr<std::function<void()>> callback;
};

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
    int timer = -1;
    const std::function<void()> onTime;
    std::unique_ptr<FdWatch> watch;
};
