#include "UdevBus.h"

#include "HidrawDevices.h"
#include "HidrawNode.h"
#include "UeventHub.h"

#include <cerrno>
#include <cstring>

namespace
{
    HidBus::Device describe (udev_device* hidraw)
    {
        return { udev_device_get_syspath (hidraw), udev_device_get_devnode (hidraw), HidrawDevices::usbPort (hidraw),
                 HidrawDevices::firmwareVersion (hidraw) };
    }
}

std::unique_ptr<HidBus> openHidBus()
{
    return std::make_unique<UdevBus>();
}

UdevBus::UdevBus() : context (udev_new())
{
    // The monitor comes first, so that a controller plugged in while the list is built is
    // announced to it rather than missed by both. Its events are acted on once someone listens.
    if (context != nullptr)
        joined = UeventHub::join (this, [this] (udev_device* device, const char* action) { receive (device, action); });
}

UdevBus::~UdevBus()
{
    if (joined)
        UeventHub::leave (this);
}

std::vector<HidBus::Device> UdevBus::present (int product, const std::string& onlyNode)
{
    std::vector<Device> devices;

    if (context == nullptr)
        return devices;

    // One node is looked at alone: a bench's many layers do not each go through every device of
    // the bus.
    if (! onlyNode.empty())
    {
        const auto name = onlyNode.substr (onlyNode.find_last_of ('/') + 1);
        const UdevDevicePtr device { udev_device_new_from_subsystem_sysname (context.get(), "hidraw", name.c_str()) };

        if (device != nullptr && isListed (device.get(), product))
            devices.push_back (describe (device.get()));

        return devices;
    }

    // Devices that udev is still setting up are listed too: they wait among the pending until udev
    // announces them.
    for (const auto& device : HidrawDevices::list (context.get()))
        if (isListed (device.get(), product))
            devices.push_back (describe (device.get()));

    return devices;
}

void UdevBus::listen (int product, Listener* newListener, const std::vector<Device>&)
{
    productId = product;
    listener = newListener;
}

std::unique_ptr<HidBus::Reports> UdevBus::take (Device& device, int& error, std::function<void()> onReport, std::function<void()> onGone)
{
    const UdevDevicePtr hidraw { context != nullptr ? udev_device_new_from_syspath (context.get(), device.id.c_str()) : nullptr };

    if (hidraw == nullptr)
    {
        error = ENODEV;
        return nullptr;
    }

    // One that udev still sets up, that this user may not open or that another program has claimed
    // waits among the pending; one that has just gone is nothing.
    auto& waiting = pendingFor (hidraw.get());
    const int node = waiting.take (HidrawDevices::isSetUp (hidraw.get(), announced.count (device.id) > 0));

    // One that is not worth waiting for is forgotten by the choice, which decides that.
    if (node < 0)
    {
        error = waiting.refusal().error;
        return nullptr;
    }

    // Held now, not pending.
    forget (device.id);
    device.usbPort = HidrawDevices::usbPort (hidraw.get());
    device.firmware = HidrawDevices::firmwareVersion (hidraw.get());
    return HidrawNode::open (node, std::move (onReport), std::move (onGone));
}

void UdevBus::forget (const std::string& id)
{
    pending.erase (id);
}

bool UdevBus::triedBefore (const std::string& a, const std::string& b) const
{
    return strverscmp (a.c_str(), b.c_str()) < 0;
}

bool UdevBus::isListed (udev_device* hidraw, int product) const
{
    return udev_device_get_devnode (hidraw) != nullptr && HidrawDevices::isController (hidraw, product);
}

void UdevBus::receive (udev_device* hidraw, const char* action)
{
    if (listener == nullptr)
        return;

    // What the listener is told may end this object: nothing is touched after it.
    const std::string syspath = udev_device_get_syspath (hidraw);

    if (std::strcmp (action, "remove") == 0)
    {
        announced.erase (syspath);
        listener->left (syspath);
    }
    else if (isListed (hidraw, productId))
    {
        // udev announces a device once its rules, and the programs they run, have ended ("add"),
        // and again once a rule is applied anew ("change").
        announced.insert (syspath);

        if (std::strcmp (action, "add") == 0)
            listener->arrived (describe (hidraw));
        else
            listener->mayHaveChanged (describe (hidraw));
    }
}

void UdevBus::chance (const std::string& syspath)
{
    if (listener == nullptr)
        return;

    const UdevDevicePtr hidraw { udev_device_new_from_syspath (context.get(), syspath.c_str()) };

    // Gone from the bus before udev said so.
    if (hidraw == nullptr || ! isListed (hidraw.get(), productId))
        listener->left (syspath);
    else
        listener->mayHaveChanged (describe (hidraw.get()));
}

PendingController& UdevBus::pendingFor (udev_device* hidraw)
{
    const std::string syspath = udev_device_get_syspath (hidraw);
    auto& waiting = pending[syspath];

    if (waiting == nullptr)
        waiting = std::make_unique<PendingController> (hidraw, [this, syspath] { chance (syspath); });

    return *waiting;
}
