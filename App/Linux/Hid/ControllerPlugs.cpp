/*
 * Reports controllers as they come and go, merging a listing of the bus with the uevents that
 * follow. Both lead to one set of syspaths, which decides whether an arrival is new and whether a
 * removal concerns a controller reported before. Reporting lasts as long as the Bus object, from
 * start to stop.
 */
#include "ControllerPlugs.h"

#include "HidDeviceType.h"
#include "HidrawDevices.h"
#include "UeventHub.h"

#include <cstring>
#include <set>

struct ControllerPlugs::Bus
{
    Bus (ControllerPlugs& owner) : plugs (owner), context (udev_new())
    {
        // The monitor first: one plugged in while the bus is listed is then told of by one or both,
        // and once whichever it is.
        listening = UeventHub::join (this, [this] (udev_device* device, const char* action) { receive (device, action); });

        for (const auto& device : HidrawDevices::list (context.get()))
            arrived (device.get());
    }

    ~Bus()
    {
        if (listening)
            UeventHub::leave (this);
    }

    void arrived (udev_device* device)
    {
        const char* node = udev_device_get_devnode (device);

        // Insertion comes last, so the set holds controllers only; a syspath already in it ends
        // here.
        if (node == nullptr || ! HidrawDevices::isController (device, HidDeviceType[1]) || ! present.insert (udev_device_get_syspath (device)).second)
            return;

        plugs.plugged ({ udev_device_get_syspath (device), node, HidrawDevices::usbPort (device), HidrawDevices::firmwareVersion (device) });
    }

    void receive (udev_device* device, const char* action)
    {
        if (std::strcmp (action, "add") == 0)
            arrived (device);
        else if (std::strcmp (action, "remove") == 0 && present.erase (udev_device_get_syspath (device)) > 0)
            plugs.unplugged (udev_device_get_syspath (device));
    }

    ControllerPlugs& plugs;
    UdevPtr context;
    bool listening = false;
    std::set<std::string> present;   // by syspath
};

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
    // Controllers already present are reported from within the constructor, before `bus` holds the
    // new object.
    bus = std::make_unique<Bus> (*this);
}

void ControllerPlugs::stop()
{
    // Controllers still present get no unplugged call; a later start reports them as plugged
    // again.
    bus.reset();
}
