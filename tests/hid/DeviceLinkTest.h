#pragma once

#include "EmulatedController.h"
#include "EmulatedUdevRecords.h"
#include "HidCtrl.h"
#include "HidDeviceType.h"
#include "ControllerChoice.h"
#include "MessageLoop.h"
#include "RecordingHandler.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

// A test of the device link against emulated controllers: the facade, a handler that records what
// it passes on, and the devices on an emulated USB bus.
class DeviceLinkTest : public ::testing::Test
{
protected:
    using Event = RecordingHandler::Event;
    using Report = EmulatedController::Report;
    using Unplug = EmulatedController::Unplug;
    using Access = EmulatedController::Access;

    // A QTX-44 as the update looks for it, with the given release number.
    static UsbIdentity qtx44 (int release = 0x0102) { return { HidVendorId, HidDeviceType[1], release }; }

    // A device on the bus, not plugged in yet; by default each at a port of its own.
    EmulatedController& addController (UsbIdentity identity = qtx44(), std::string port = {})
    {
        if (port.empty())
            port = "1-" + std::to_string (controllers.size() + 1);

        return controllers.emplace_back (usb, identity, port);
    }

    // The device link's way to the controller, as the program makes it.
    static std::unique_ptr<HidAccess> hidraw() { return std::make_unique<ControllerChoice> (openHidBus); }

    bool start (int deviceType = 1) { return ctrl.initialize (&handler, deviceType); }

    // Runs the message loop until the handler has seen `count` events of that kind.
    bool waitFor (Event event, int count = 1)
    {
        return MessageLoop::runUntil ([&] { return handler.count (event) >= count; });
    }

    // Destroyed in reverse: the facade lets go of the nodes before the devices and the bus go.
    EmulatedUsb usb;
    EmulatedUdevRecords udevRecords { usb };
    std::list<EmulatedController> controllers;
    HidCtrl ctrl { hidraw };
    RecordingHandler handler { ctrl };
};
