#include "PendingController.h"

#include "HidrawDevices.h"
#include "HidrawNode.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace
{
    // A close after writing (the claim of an updater, which opens the node for reading and writing,
    // goes with its last close), after reading only, and a change of the node's mode, owner or ACL.
    constexpr std::uint32_t changesThatMayFreeIt = IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB;

    // Poll's flags for a watch that wakes only when the descriptor hangs up or fails.
    constexpr short hangUpOnly = 0;

    void closeIfOpen (int& fd)
    {
        if (fd >= 0)
            close (fd);
        fd = -1;
    }
}

PendingController::PendingController (udev_device* hidraw, std::function<void()> chance) : onChance (std::move (chance))
{
    const char* node = udev_device_get_devnode (hidraw);
    denied = { node != nullptr ? node : "", 0, udev_device_get_syspath (hidraw), HidrawDevices::usbPort (hidraw),
               HidrawDevices::firmwareVersion (hidraw) };
}

PendingController::~PendingController()
{
    stopWatching();
    closeUnclaimed();
}

int PendingController::take (bool setUp)
{
    if (! setUp && std::chrono::steady_clock::now() < seen + setUpGrace)
    {
        denied.error = EINPROGRESS;
        waitForSetUp();
        return -1;
    }

    setUpEnds.reset();

    int error = ENODEV;

    if (! gone && unclaimed < 0)
        unclaimed = HidrawNode::openUnclaimed (denied.node.c_str(), error);

    if (! gone && unclaimed >= 0 && HidrawNode::lock (unclaimed, error))
    {
        stopWatching();
        return std::exchange (unclaimed, -1);
    }

    denied.error = error;

    if (! denied.inUse())
        closeUnclaimed();

    if (denied.isWorthWaitingFor())
        watchNode();
    else
        stopWatching();

    return -1;
}

void PendingController::waitForSetUp()
{
    if (setUpEnds == nullptr)
        setUpEnds = std::make_unique<WakeUp> (seen + setUpGrace, [this] { tellChance(); });

    // udev removes the flag of its busy queue once it has finished; its announcement of the device
    // itself reaches the layer on its own.
    watch (HidrawDevices::udevRuntimeFolder, IN_DELETE);
}

void PendingController::watch (const char* path, std::uint32_t events)
{
    if (changes < 0)
    {
        changes = inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);

        if (changes >= 0)
            changesWatch = std::make_unique<FdWatch> (changes, [this]
            {
                // What happened is of no matter, only that it did: each try looks anew.
                char happened[4096];
                while (::read (changes, happened, sizeof (happened)) > 0) {}
                tellChance();
            });
    }

    // One that cannot be watched (no udev, no node any more) leaves the other ways to learn of it.
    if (changes >= 0)
        inotify_add_watch (changes, path, events);
}

void PendingController::watchNode()
{
    watch (denied.node.c_str(), changesThatMayFreeIt);

    // A device that goes while its node is open here hangs the node up (before udev tells).
    if (unclaimed >= 0 && hangUpWatch == nullptr)
        hangUpWatch = std::make_unique<FdWatch> (unclaimed, [this]
        {
            gone = true;
            hangUpWatch.reset();
            tellChance();
        }, hangUpOnly);
}

void PendingController::stopWatching()
{
    changesWatch.reset();
    hangUpWatch.reset();
    setUpEnds.reset();
    closeIfOpen (changes);
}

void PendingController::closeUnclaimed()
{
    hangUpWatch.reset();
    closeIfOpen (unclaimed);
}

void PendingController::tellChance()
{
    // The call may destroy this object: it is made from a copy, and nothing is touched after it.
    const auto chance = onChance;
    chance();
}
