#pragma once

#include <functional>

// Runs the JUCE message loop on the test's thread, which is the message thread, so that the fd
// callbacks of the device link fire.
namespace MessageLoop
{
    // Dispatches until `done` holds. False if it still does not after ten seconds: a guard against
    // a hung test, never a measure of speed.
    bool runUntil (const std::function<bool()>& done);

    // Dispatches until nothing is ready any more, so that every event that was already waiting (a
    // uevent sent, a report queued) has been handled. False if that never happens.
    bool settle();

    // Dispatches the next event, waiting for one as long as it takes, as the program's loop does.
    void dispatchNext();
}
