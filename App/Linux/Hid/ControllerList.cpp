#include "ControllerList.h"

#include "HidDeviceType.h"
#include "HidrawDevices.h"
#include "HidrawNode.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::vector<ControllerEntry> listControllers()
{
    std::vector<ControllerEntry> controllers;
    const UdevPtr context { udev_new() };

    for (const auto& device : HidrawDevices::list (context.get()))
    {
        const char* node = udev_device_get_devnode (device.get());

        if (node == nullptr || ! HidrawDevices::isController (device.get(), HidDeviceType[1]))
            continue;

        // Opening the node without claiming it tells what this user may do, as the updater meets it;
        // but not before udev has given the node its permissions.
        auto state = ControllerEntry::State::free;
        const bool setUp = HidrawDevices::isSetUp (device.get(), false);
        const int probe = setUp ? open (node, O_RDWR | O_CLOEXEC | O_NONBLOCK) : -1;

        if (probe >= 0)
            close (probe);

        if (! setUp)
            state = ControllerEntry::State::settingUp;
        else if (probe < 0 && (errno == EACCES || errno == EPERM))
            state = ControllerEntry::State::mayNotOpen;
        else if (HidrawNode::isClaimed (node))
            state = ControllerEntry::State::inUse;

        controllers.push_back ({ node, HidrawDevices::usbPort (device.get()), HidrawDevices::firmwareVersion (device.get()), state });
    }

    return controllers;
}

std::string controllerNodeNamed (const std::string& given)
{
    return HidrawDevices::resolveNode (given);
}
