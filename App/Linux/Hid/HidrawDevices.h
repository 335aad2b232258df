#pragma once

#include "UdevPointers.h"

#include <functional>
#include <string>
#include <vector>

// What libudev tells of the hidraw devices: which of them are QTX-44s, where they hang on the USB
// bus, their firmware version, and the order in which they are tried.
namespace HidrawDevices
{
    // Every hidraw device udev knows now, devices still being set up included, in location order:
    // by the sysfs path, which spells out the bus, the chain of hub ports and the interface, with runs
    // of digits compared as numbers so that port 1-2 comes before port 1-10. A controller keeps its
    // place when it is plugged into the same port again, which the hidraw minor number, given out in
    // order of arrival, would not.
    std::vector<UdevDevicePtr> list (udev* context);

    // Whether `hidraw` belongs to a USB device with the maker's vendor id and `productId`. A product
    // id of 0 (no controller is looked for) matches nothing.
    bool isController (udev_device* hidraw, int productId);

    // The firmware version from the USB device's release number: its hexadecimal digits read as
    // decimal digits (0x0123 gives 123); 0 when it has none.
    int firmwareVersion (udev_device* hidraw);

    // Where the USB device hangs on the bus: the kernel's name for it, "1-4.2" for port 2 of the hub
    // at port 4 of bus 1; empty for a device that is not on USB.
    std::string usbPort (udev_device* hidraw);

    // Whether udev has finished with `hidraw`: its rules and the programs they run have given the
    // node its permissions. A device udev announces (or has `announced`) has; one listed has once it
    // is in udev's records and udev has no event in hand. Where no udev runs, nothing is waited for.
    bool isSetUp (udev_device* hidraw, bool announced);

    // The folder where udev keeps its records and the flag of its busy queue: a change there may
    // mean that udev has finished with a device.
    constexpr const char* udevRuntimeFolder = "/run/udev";

    // udev keeps its records in /run/udev, where an emulated bus (umockdev) does not reach: while
    // `check` is set, the emulation answers isSetUp in udev's place; an empty one gives it back.
    void answerSetUpWith (std::function<bool (udev_device* hidraw)> check);

    // The node that `given` names, every link resolved: "hidraw3", "/dev/hidraw3", "/dev/./hidraw3"
    // and a link a udev rule made (SYMLINK+="qtx-port1") all give "/dev/hidraw3". What it names
    // as a path when that does not exist.
    std::string resolveNode (const std::string& given);
}
