#pragma once

#include "FdWatch.h"

#include <juce_events/juce_events.h>

#include <systemd/sd-bus.h>

#include <functional>
#include <memory>

// A D-Bus connection served on the message thread: what it receives is handled when its socket is
// ready, what it sends goes out when the socket takes it, and its calls' time limits are kept by a
// timer; nothing ever waits for the bus. `around` is called before and after each round of
// handling. A failure is told to `onBroken` once, after which the pump does nothing more.
class BusPump : private juce::Timer
{
public:
    BusPump (sd_bus& bus, std::function<void()> around, std::function<void()> onBroken);
    ~BusPump() override;

    // Handles what has arrived, then waits for what the bus needs next.
    void pump();

    // Waits for what the bus needs now: after anything was sent outside a round of handling.
    void rearm (bool moreToHandle = false);

private:
    void timerCallback() override { pump(); }

    sd_bus& bus;
    const std::function<void()> around;
    const std::function<void()> onBroken;
    std::unique_ptr<FdWatch> watch;
    short watchedEvents = 0;
    bool broken = false;
};
