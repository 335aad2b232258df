#pragma once

// What the two ways of `qtx-updtool flash` share: one controller, and a bench of them.
#include "Flash.h"
#include "FlashReport.h"
#include "Platform.h"
#include "UpdateTransfer.h"

#include <functional>
#include <optional>
#include <string>

// The checked file and what reports on the run, for either way.
struct FlashRun
{
    Platform& platform;
    const TransferPlan plan;
    const TransferTimeouts& timeouts;
    FlashReport& report;
    const int updateVersion;
    const int waitSeconds;
    const bool reflash;     // the file's firmware goes onto a controller that carries it already
    const bool downgrade;   // and onto one that carries a newer one
};

// Why a controller is left alone for the firmware it carries: up to date or newer, and the reason
// in a few words. None when the versions, and the operator's options, say to update it.
struct FirmwareVerdict
{
    FlashReport::Ending ending;
    std::string reason;
};

std::optional<FirmwareVerdict> leaveForItsFirmware (const FlashRun& run, int controllerFirmware);

// Why no controller was found: none at all, none within the wait, or a stop came first.
std::string noneFound (const FlashRun& run, bool stopped, const std::string& at = {});

class FlashSession
{
public:
    virtual ~FlashSession() = default;

    // Runs on the message loop until it has ended, summary included; the command's exit status.
    virtual int run() = 0;

    // Ctrl+C or SIGTERM: every wait ends and every update is told to finish. An update whose
    // controller has every byte is let finish, unless `atOnce`; true when one is.
    virtual bool quit (bool atOnce) = 0;

    // A hang-up while an update runs: the updates under way go on to their end, and no controller
    // is taken after them.
    virtual void hangUp() = 0;

    // Whether an update is under way, which a hang-up does not stop.
    virtual bool isUpdating() const = 0;
};

// The exit status from how each controller found ended: an update failed or was stopped; one
// carries newer firmware and was left alone; every one that stayed took the update or had it
// already; none could be updated (none found, every one left alone or gone); or the rest. A wait
// or a watch stopped before any controller was found is a stop.
int flashExitStatus (const FlashReport::Counts& counts, bool waitStopped);

// Runs the message loop until `done` holds: each wait ends with an event, a message or a WakeUp,
// and no sooner.
void runLoopUntil (const std::function<bool()>& done);
