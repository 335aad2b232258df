#pragma once

// Controllers on the real kernel of the bed's guest: USB gadgets, each on a bus of its own, each
// answered by a simulator, for the tests that drive the updater against them.
#include "ControllerSimulator.h"
#include "FaultCases.h"
#include "GadgetController.h"
#include "HidDeviceType.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

class GadgetBench
{
public:
    // Waits until udev has no event in hand: what it does with a plug or an unplug is done.
    static void settle()
    {
        ASSERT_EQ (std::system ("udevadm settle --timeout=60"), 0);
    }

    // A controller on the next bus with firmware `release`, not plugged in yet, simulated.
    GadgetController& addController (int release = 0x0100)
    {
        auto& gadget = *gadgets.emplace_back (std::make_unique<GadgetController> ((int) gadgets.size(), UsbIdentity { HidVendorId, HidDeviceType[1], release }));
        simulators.push_back (std::make_unique<ControllerSimulator> (gadget));
        return gadget;
    }

    // Plugs it in and waits until the host has enumerated it, made its node, and udev has finished
    // with it (udev has nothing to settle until the kernel tells it of the device).
    static void plugAndSettle (GadgetController& gadget)
    {
        gadget.plug();
        ASSERT_TRUE (waitForNode (gadget)) << "no hidraw node for the controller at " << gadget.usbPort();
        settle();
    }

    // The kernel lists the device in sysfs a moment before devtmpfs has made its node.
    static bool waitForNode (const GadgetController& gadget)
    {
        using namespace std::chrono_literals;
        const auto made = [&gadget]
        {
            const auto node = gadget.hidrawNode();
            struct stat status {};
            return ! node.empty() && stat (node.c_str(), &status) == 0;
        };
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (! made() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (10ms);
        return made();
    }

    void pump()
    {
        for (auto& simulator : simulators)
            simulator->pump();
    }

    Faults::Stream streamOf (std::size_t index) const { return ControllerSimulator::summary (simulators[index]->commands()); }

    // Destroyed in reverse: the simulators before the gadgets they answer for.
    std::vector<std::unique_ptr<GadgetController>> gadgets;
    std::vector<std::unique_ptr<ControllerSimulator>> simulators;
};
