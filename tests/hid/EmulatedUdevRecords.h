#pragma once

#include "EmulatedUsb.h"
#include "HidrawDevices.h"

// udev's records of the emulated bus, for as long as this lives: umockdev keeps none, so the
// emulation tells the device layer whether udev has finished with a device (every device has, but
// one whose set-up is said to run late).
class EmulatedUdevRecords
{
public:
    explicit EmulatedUdevRecords (const EmulatedUsb& usb)
    {
        HidrawDevices::answerSetUpWith ([&usb] (udev_device* hidraw) { return usb.isSetUp (udev_device_get_syspath (hidraw)); });
    }

    ~EmulatedUdevRecords() { HidrawDevices::answerSetUpWith ({}); }

    EmulatedUdevRecords (const EmulatedUdevRecords&) = delete;
    EmulatedUdevRecords& operator= (const EmulatedUdevRecords&) = delete;
};
