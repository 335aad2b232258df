#pragma once

#include "HidBus.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

// The QTX-44s of a bench as they come and go: each one present when it starts and each one plugged
// in afterwards, told once per plug, and each that leaves. What may be done with one (whether udev
// has finished with it, whether it is free) is for the device link that takes it to find out.
// Message thread only.
class ControllerPlugs : private HidBus::Listener
{
public:
    struct Plug
    {
        std::string syspath;   // which device it is (on Windows its instance); a controller plugged in again is another
        std::string node;      // "/dev/hidraw3"
        std::string usbPort;   // "1-4.2"
        int firmware = 0;      // 102 for 1.02, from its release number
    };

    using Plugged = std::function<void (const Plug& plug)>;
    using Unplugged = std::function<void (const std::string& syspath)>;

    // From start() on, `plugged` is called for each controller present then, in location order,
    // and for each one plugged in later, and `unplugged` for each that leaves. Neither may destroy
    // this object.
    ControllerPlugs (Plugged plugged, Unplugged unplugged);
    ~ControllerPlugs();

    ControllerPlugs (const ControllerPlugs&) = delete;
    ControllerPlugs& operator= (const ControllerPlugs&) = delete;

    void start();

    // No plug is told of from now on; those present are forgotten.
    void stop();

private:
    void arrived (const HidBus::Device& device) override;
    void mayHaveChanged (const HidBus::Device&) override {}
    void left (const std::string& id) override;

    const Plugged plugged;
    const Unplugged unplugged;
    std::unique_ptr<HidBus> bus;
    std::set<std::string> present;   // by id: each is told once, whether the first look or the bus tells of it
};
