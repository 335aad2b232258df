#pragma once

// What the two ways of `qtx-updtool flash` share: one controller, and a bench of them.
#include "Flash.h"
#include "FlashReport.h"
#include "Platform.h"
#include "UpdateTransfer.h"

#include <functional>

// The checked file and what reports on the run, for either way.
struct FlashRun
{
    Platform& platform;
    const TransferPlan plan;
    const TransferTimeouts& timeouts;
    FlashReport& report;
    const int updateVersion;
    const int waitSeconds;
};

class FlashSession
{
public:
    virtual ~FlashSession() = default;

    // Runs on the message loop until it has ended, summary included; the command's exit status.
    virtual int run() = 0;

    // Ctrl+C or SIGTERM: every update is told to finish, every wait ends.
    virtual void quit() = 0;

    // Whether an update is under way, which a hang-up does not stop.
    virtual bool isUpdating() const = 0;
};

// The exit status from how each controller found ended: every one took the update or had it
// already, none could be updated (none found, every one left alone), or the rest. A wait stopped
// before any controller was found is a stop.
int flashExitStatus (const FlashReport::Counts& counts, bool waitStopped);

// Runs the message loop until `done` holds: each wait ends with an event, a message or a WakeUp,
// and no sooner.
void runLoopUntil (const std::function<bool()>& done);
