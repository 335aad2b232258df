/*
 * Chooses a controller on the bus, holds it and reports what happens to it and to those it could
 * not take. initialize opens the bus and notes who is present, and deviceMatching tries those in
 * turn and then starts listening. From then on bus events go through offer to take, or through
 * left to letGo or forgetRefused. A failed take ends in refuse, which keeps the ordered list that
 * tellRefusal compares before and after a change. finalize undoes all of it, and initialize may
 * then be called again.
 */
#include "ControllerChoice.h"

#include "HidDeviceType.h"

#include <algorithm>
#include <cerrno>

ControllerChoice::ControllerChoice (BusFactory factory, std::string node) : openBus (std::move (factory)), onlyNode (std::move (node))
{
}

ControllerChoice::~ControllerChoice()
{
    // Harmless after an explicit finalize: each step there copes with having nothing left to undo.
    finalize();
}

bool ControllerChoice::initialize (HidHandler* eventHandler, int deviceType)
{
    // A pinned layer skips the process-wide slot, so any number of them can run beside the one
    // that takes any controller.
    if (onlyNode.empty() && ! AnyControllerLink::take (this))
        return false;

    handler = eventHandler;
    productId = productIdFor (deviceType);
    bus = openBus != nullptr ? openBus() : nullptr;

    if (bus != nullptr)
        found = bus->present (productId, onlyNode);

    // Without a bus this still succeeds; deviceMatching then finds nothing to take and returns
    // false.
    return true;
}

void ControllerChoice::finalize()
{
    // Listening ends first so that no event arrives during the teardown, and the held controller
    // is let go while its bus still exists.
    if (bus != nullptr && listening)
        bus->listen (productId, nullptr, {});

    listening = false;
    letGo();
    found.clear();
    refused.clear();
    bus.reset();

    // Does nothing for a pinned layer, which never held the slot.
    AnyControllerLink::release (this);
    handler = nullptr;
}

bool ControllerChoice::deviceMatching()
{
    // Stops at the first one taken; those that failed before it went through refuse, and a
    // successful take clears that list again.
    if (reports == nullptr)
        for (const auto& device : found)
            if (take (device))
                break;

    // The bus tells what happened since the first look, so that a controller plugged in meanwhile
    // is taken rather than missed.
    if (bus != nullptr && ! listening && productId != 0)
    {
        bus->listen (productId, this, found);
        listening = true;
    }

    return reports != nullptr;
}

int ControllerChoice::deviceVersion()
{
    return reports != nullptr ? firmware : 0;
}

int ControllerChoice::deviceInput (unsigned char* dst, unsigned int length)
{
    // Reads reports without the lock, which is sound only on the message thread, the one that
    // changes it.
    if (dst == nullptr || length == 0 || reports == nullptr)
        return 0;

    return reports->lastReport (dst, length);
}

bool ControllerChoice::deviceOutput (const unsigned char* data, unsigned int length)
{
    const std::scoped_lock guard (reportsLock);

    if (reports == nullptr)
    {
        // The result is only true or false, so errno has to carry the reason.
        errno = ENODEV;
        return false;
    }

    return reports->write (data, length);
}

void ControllerChoice::arrived (const HidBus::Device& device)
{
    offer (device);
}

void ControllerChoice::mayHaveChanged (const HidBus::Device& device)
{
    if (isRefused (device.id))
        offer (device);
}

void ControllerChoice::left (const std::string& id)
{
    if (reports != nullptr && id == heldId)
    {
        // The callbacks given to bus->take may have let go already; whichever comes first tells
        // the handler, and the other finds nothing held.
        if (letGo())
            notify (&HidHandler::removalCallBack);
    }
    else if (isRefused (id))
    {
        // A copy from before the change, since forgetRefused may remove that very entry.
        const auto before = firstDenied (refused);
        forgetRefused (id);
        tellRefusal (before);
    }
}

bool ControllerChoice::take (HidBus::Device device)
{
    if (bus == nullptr || reports != nullptr || (! onlyNode.empty() && ! bus->sameNode (onlyNode, device.node)))
        return false;

    int error = 0;
    // The second callback serves a controller that fails while held, and ends in the same removal
    // event as an unplugging.
    auto taken = bus->take (device, error, [this] { notify (&HidHandler::inputCallBack); }, [this]
    {
        if (letGo())
            notify (&HidHandler::removalCallBack);
    });

    if (taken == nullptr)
    {
        refuse (device, error);
        return false;
    }

    // The others are of no matter while one is held.
    for (const auto& other : refused)
        if (other.syspath != device.id)
            bus->forget (other.syspath);

    // The taken device may itself be listed from an earlier failed try; it leaves the list here,
    // but the bus is not told to forget it.
    refused.clear();
    heldId = device.id;
    firmware = device.firmware;
    // A pinned layer counts 1 whatever else is connected, so choiceDiagnostic stays silent for it.
    held = { device.node, device.usbPort, onlyNode.empty() ? (int) bus->present (productId, {}).size() : 1 };

    const std::scoped_lock guard (reportsLock);
    reports = std::move (taken);
    return true;
}

void ControllerChoice::offer (const HidBus::Device& device)
{
    // Has to be read before take, which can add, replace or drop entries.
    const auto before = firstDenied (refused);

    if (take (device))
        notify (&HidHandler::matchingCallBack);
    else
        tellRefusal (before);
}

// True only for the call that really released a controller, so that one removal is told once.
bool ControllerChoice::letGo()
{
    if (reports == nullptr)
        return false;

    {
        // Waits for a write that deviceOutput has already begun.
        const std::scoped_lock guard (reportsLock);
        reports.reset();
    }

    heldId.clear();
    firmware = 0;
    held = {};
    return true;
}

void ControllerChoice::refuse (const HidBus::Device& device, int error)
{
    const DeniedNode denied { device.node, error, device.id, device.usbPort, device.firmware };

    // One that has gone, or that fails for a reason no wait mends, is nothing to wait for.
    if (! denied.isWorthWaitingFor())
    {
        forgetRefused (device.id);
        return;
    }

    // A device refused again keeps its place and only gets its new error and details.
    const auto known = std::find_if (refused.begin(), refused.end(), [&] (const DeniedNode& other) { return other.syspath == device.id; });

    if (known != refused.end())
    {
        *known = denied;
        return;
    }

    // Inserting before the first entry that is tried later keeps the list in order: with A and C
    // listed, B lands between them.
    const auto place = std::find_if (refused.begin(), refused.end(), [&] (const DeniedNode& other) { return bus->triedBefore (device.id, other.syspath); });
    refused.insert (place, denied);
}

bool ControllerChoice::isRefused (const std::string& id) const
{
    return std::any_of (refused.begin(), refused.end(), [&] (const DeniedNode& denied) { return denied.syspath == id; });
}

// Also called for a device that was never listed; the erase then removes nothing, but the bus is
// still told.
void ControllerChoice::forgetRefused (const std::string& id)
{
    refused.erase (std::remove_if (refused.begin(), refused.end(), [&] (const DeniedNode& denied) { return denied.syspath == id; }),
                   refused.end());
    bus->forget (id);
}

void ControllerChoice::tellRefusal (const DeniedNode& before)
{
    // Only the first entry counts: B joining behind A tells nothing, but when A leaves, B comes
    // first and the handler hears of it.
    if (! sameRefusal (before, firstDenied (refused)))
        notify (&HidHandler::deniedCallBack);
}

void ControllerChoice::notify (void (HidHandler::*event)())
{
    // Null after finalize, so a late event is dropped.
    if (handler != nullptr)
        (handler->*event)();
}
