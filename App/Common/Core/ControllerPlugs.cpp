/*
 * Turns the bus's first look and its later events into one plugged or unplugged call per
 * controller, with the set of present ids filtering out repeats.
 */
#include "ControllerPlugs.h"

#include "HidDeviceType.h"

ControllerPlugs::ControllerPlugs (Plugged onPlugged, Unplugged onUnplugged)
    : plugged (std::move (onPlugged)), unplugged (std::move (onUnplugged))
{
}

ControllerPlugs::~ControllerPlugs()
{
    stop();
}

void ControllerPlugs::start()
{
    // A second start drops the old bus and tells of every controller present again.
    stop();
    bus = openHidBus();

    if (bus == nullptr)
        return;

    const auto now = bus->present (HidDeviceType[1], {});

    for (const auto& device : now)
        arrived (device);

    bus->listen (HidDeviceType[1], this, now);
}

void ControllerPlugs::stop()
{
    if (bus != nullptr)
        bus->listen (HidDeviceType[1], nullptr, {});

    bus.reset();
    present.clear();
}

void ControllerPlugs::arrived (const HidBus::Device& device)
{
    // insert reports whether the id was new; a known one is passed over.
    if (present.insert (device.id).second)
        plugged ({ device.id, device.node, device.usbPort, device.firmware });
}

void ControllerPlugs::left (const std::string& id)
{
    if (present.erase (id) > 0)
        unplugged (id);
}
