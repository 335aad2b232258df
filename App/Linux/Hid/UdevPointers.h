/*
 * Lets libudev handles live in std::unique_ptr: the stateless deleter is overloaded by pointer
 * type, so each handle gets its matching unref call, and unique_ptr skips the deleter for null, as
 * after a failed lookup.
 */
#pragma once

#include <libudev.h>

#include <memory>

// Owning pointers to libudev's reference-counted objects: dropping one drops its reference.
struct UdevUnref
{
    void operator() (udev* object) const { udev_unref (object); }
    void operator() (udev_device* object) const { udev_device_unref (object); }
    void operator() (udev_enumerate* object) const { udev_enumerate_unref (object); }
    void operator() (udev_monitor* object) const { udev_monitor_unref (object); }
};

using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevUnref>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevUnref>;
