#pragma once

#include "FdWatch.h"
#include "HidHandler.h"
#include "UdevPointers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// A QTX-44 that a device layer would take but cannot yet, and a watch on what may change that,
// which costs nothing while nothing happens:
// - udev is still setting it up: its announcement ("add") ends that, and the layer hears it; udev's
//   busy queue ending may too. Should udev never finish (a rule that hangs, a udev that keeps no
//   record of the device), the controller is tried as it is after a grace period.
// - This user may not open its node: a udev rule installed and applied, or an administrator,
//   changes the node's permissions, which inotify reports.
// - Another program holds its claim: it lets go by closing the node or by ending, which inotify
//   reports as a close. The node stays open here meanwhile, unclaimed (it reads nothing from it),
//   so that trying again is a flock alone: a close of ours would wake the watch again.
// Message thread only.
class PendingController
{
public:
    // How long a controller that udev has not finished with is given before it is tried as it is.
    // udev takes milliseconds; a busy machine, seconds.
    static constexpr std::chrono::seconds setUpGrace { 10 };

    // `hidraw`: the controller's hidraw device. `onChance` is called on the message thread whenever
    // it may be taken now; it may destroy this object.
    PendingController (udev_device* hidraw, std::function<void()> onChance);
    ~PendingController();

    PendingController (const PendingController&) = delete;
    PendingController& operator= (const PendingController&) = delete;

    // Tries to take it: its open, claimed node, which is the caller's from then on; or -1, and
    // refusal() tells why. `setUp`: udev has finished with it.
    int take (bool setUp);

    // Why it was not taken: EINPROGRESS (udev sets it up), EACCES or EPERM, EBUSY, or another
    // errno when it is of no use at all (ENODEV: it has gone).
    const DeniedNode& refusal() const { return denied; }

private:
    void waitForSetUp();
    // Calls tellChance when `events` happen to `path` (inotify's flags).
    void watch (const char* path, std::uint32_t events);
    void watchNode();
    void stopWatching();
    void closeUnclaimed();
    void tellChance();

    DeniedNode denied;
    const std::function<void()> onChance;
    const std::chrono::steady_clock::time_point seen = std::chrono::steady_clock::now();
    bool gone = false;

    int unclaimed = -1;       // the node, open while another program holds its claim
    int changes = -1;         // inotify: closes of the node by anyone, changes of its permissions,
                              // the end of udev's busy queue
    std::unique_ptr<FdWatch> changesWatch, hangUpWatch;
    std::unique_ptr<WakeUp> setUpEnds;
};
