/*
 * Moves a bus connection forward in rounds, started by its socket or by the timer. pump()
 * processes a batch of messages, then rearm() asks the bus which events and deadline come next and
 * sets the watch and the timer to match. Once broken is set, both return at once.
 */
#include "BusPump.h"

#include <cstdint>
#include <ctime>
#include <poll.h>

namespace
{
    // One round of the message thread handles at most this many messages of a bus; the rest wait
    // for the next round, so that a busy bus never holds up the window.
    constexpr int messagesPerRound = 64;

    std::uint64_t monotonicUsec()
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return (std::uint64_t) now.tv_sec * 1000000u + (std::uint64_t) now.tv_nsec / 1000u;
    }
}

BusPump::BusPump (sd_bus& busToServe, std::function<void()> aroundHandling, std::function<void()> brokenHandler)
    : bus (busToServe), around (std::move (aroundHandling)), onBroken (std::move (brokenHandler))
{
    rearm();
}

BusPump::~BusPump()
{
    stopTimer();
}

void BusPump::pump()
{
    if (broken)
        return;

    if (around)
        around();

    int result = 0;

    for (int handled = 0; handled < messagesPerRound; ++handled)
        if ((result = sd_bus_process (&bus, nullptr)) <= 0)
            break;

    if (result < 0)
    {
        broken = true;
        stopTimer();
        watch.reset();
        // Called last, with watch and timer already stopped: nothing of this object is used
        // afterwards.
        onBroken();
        return;
    }

    if (around)
        around();

    // A positive result means the limit ended the round: messages already read from the socket may
    // be waiting, and it need not become ready again for them.
    rearm (result > 0);
}

void BusPump::rearm (bool moreToHandle)
{
    if (broken)
        return;

    const int fd = sd_bus_get_fd (&bus);
    const int events = sd_bus_get_events (&bus);
    const short wanted = (short) (events > 0 ? events : POLLIN);

    if (fd >= 0 && (watch == nullptr || wanted != watchedEvents))
    {
        watch.reset();
        watch = std::make_unique<FdWatch> (fd, [this] { pump(); }, wanted);
        watchedEvents = wanted;
    }

    std::uint64_t deadline = UINT64_MAX;
    sd_bus_get_timeout (&bus, &deadline);

    if (moreToHandle)
        deadline = 0;

    if (deadline == UINT64_MAX)
    {
        stopTimer();
        return;
    }

    const auto now = monotonicUsec();
    // Rounded up so as not to wake before the deadline: 1500 microseconds left give 2 ms. A
    // deadline already past, such as the 0 above, becomes 1 ms below.
    const auto waitMs = deadline > now ? (deadline - now + 999) / 1000 : 0;
    startTimer ((int) juce::jlimit<std::uint64_t> (1, 60000, waitMs));
}
