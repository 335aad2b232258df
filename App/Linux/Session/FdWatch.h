#pragma once

#include "EventLoop.h"

#include <chrono>
#include <functional>
#include <memory>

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
