#pragma once

// Controllers on the real kernel of the bed's guest: USB gadgets, each on a bus of its own, each
// answered by a simulator, for the tests that drive the updater against them.
#include "ControllerSimulator.h"
#include "FaultCases.h"
#include "GadgetController.h"
#include "HidDeviceType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class GadgetBench
{
    // Written on a device's thread when a simulator has received a command.
    struct Signal
    {
        Signal() : fd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
        ~Signal() { close (fd); }
        Signal (const Signal&) = delete;
        Signal& operator= (const Signal&) = delete;

        const int fd;
    };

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
        simulators.back()->onCommand ([fd = commandArrived.fd]
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write (fd, &one, sizeof (one));
        });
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

    // The kernel lists the device in sysfs a moment before devtmpfs has made its node: each new
    // name in /dev is a reason to look again.
    static bool waitForNode (const GadgetController& gadget)
    {
        using namespace std::chrono_literals;
        const auto made = [&gadget]
        {
            const auto node = gadget.hidrawNode();
            struct stat status {};
            return ! node.empty() && stat (node.c_str(), &status) == 0;
        };
        const int names = inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch (names, "/dev", IN_CREATE | IN_MOVED_TO | IN_ATTRIB);
        const auto deadline = std::chrono::steady_clock::now() + 60s;

        while (! made() && std::chrono::steady_clock::now() < deadline)
        {
            pollfd watched { names, POLLIN, 0 };
            poll (&watched, 1, millisecondsUntil (deadline));
            char events[4096];
            while (read (names, events, sizeof (events)) > 0) {}
        }

        close (names);
        return made();
    }

    // Waits until a simulator has received a command, something it must do on this thread falls
    // due (pump() does it), one of `watched` is ready, or `until`.
    void waitForWork (std::vector<pollfd> watched, std::chrono::steady_clock::time_point until)
    {
        for (const auto& simulator : simulators)
            if (const auto due = simulator->nextDue())
                until = std::min (until, *due);

        watched.push_back ({ commandArrived.fd, POLLIN, 0 });
        poll (watched.data(), (nfds_t) watched.size(), millisecondsUntil (until));
        std::uint64_t count = 0;
        [[maybe_unused]] const auto taken = read (commandArrived.fd, &count, sizeof (count));
    }

    void pump()
    {
        for (auto& simulator : simulators)
            simulator->pump();
    }

    Faults::Stream streamOf (std::size_t index) const { return ControllerSimulator::summary (simulators[index]->commands()); }

    static int millisecondsUntil (std::chrono::steady_clock::time_point when)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds> (when - std::chrono::steady_clock::now()).count();
        return (int) std::clamp<long long> (left, 0, INT_MAX);
    }

private:
    Signal commandArrived;   // outlives the simulators that write it

public:
    // Destroyed in reverse: the simulators before the gadgets they answer for.
    std::vector<std::unique_ptr<GadgetController>> gadgets;
    std::vector<std::unique_ptr<ControllerSimulator>> simulators;
};
