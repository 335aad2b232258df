#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a platform's HID service gives the rest of the program: the controllers on the bus, word of
// their coming and going, and a controller opened and claimed for its reports. Which controller to
// take, and what to tell of the others, is decided above it, once for every platform
// (ControllerChoice, ControllerPlugs). Message thread only, but for a held controller's write.
class HidBus
{
public:
    // A controller on the bus.
    struct Device
    {
        std::string id;        // which device it is while it is plugged in: its sysfs path on Linux,
                               // its instance id on Windows; a controller plugged in again is another
        std::string node;      // what opens it, and what --device names: "/dev/hidraw3" on Linux, the
                               // interface path on Windows
        std::string usbPort;   // "1-4.2"; on Windows as its hub names it, "Port_#0002.Hub_#0001"
        int firmware = 0;      // 102 for 1.02, from its release number
    };

    // A controller opened and claimed: no other updater, in this process or another, drives it
    // while this lives. Its end lets go of the claim.
    class Reports
    {
    public:
        virtual ~Reports() = default;

        // Copies the last input report (at most `length` bytes); the count.
        virtual int lastReport (unsigned char* dst, unsigned int length) const = 0;

        // Sends `length` bytes (1 to 64, zero-padded to a whole report) as one output report, from
        // any thread. On failure errno tells why.
        virtual bool write (const unsigned char* data, unsigned int length) = 0;
    };

    // Hears what happens on the bus, on the message thread. Only controllers of the product asked
    // for are told of, but for a removal: whatever left is told by its id alone.
    class Listener
    {
    public:
        // A controller has been plugged in.
        virtual void arrived (const Device& device) = 0;

        // A controller present all along may have become free to take: what kept it from being
        // taken may have changed.
        virtual void mayHaveChanged (const Device& device) = 0;

        // The device with `id` has left.
        virtual void left (const std::string& id) = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~HidBus() = default;

    // The controllers of `productId` present now, in the order they are tried (0: none at all).
    // With `onlyNode`, only that one is looked at, if it is such a controller.
    virtual std::vector<Device> present (int productId, const std::string& onlyNode) = 0;

    // From now on, tells `listener` of the controllers of `productId` that arrive, change and
    // leave, counting from those in `known`, which present() gave. None stops it.
    virtual void listen (int productId, Listener* listener, const std::vector<Device>& known) = 0;

    // Opens and claims `device`, whose firmware and USB port are read anew. None, with `error`,
    // when it cannot be taken: EINPROGRESS (it is still being set up), EACCES or EPERM (this user
    // may not open it), EBUSY (another updater holds it), or another errno when it is of no use at
    // all (ENODEV: it has gone). One that may be taken later is watched until forget(): a chance is
    // told through mayHaveChanged. `onReport` is called after each input report, `onGone` once the
    // controller has gone; either may destroy what take returned.
    virtual std::unique_ptr<Reports> take (Device& device, int& error, std::function<void()> onReport,
                                           std::function<void()> onGone) = 0;

    // The device with `id` is waited for no more.
    virtual void forget (const std::string& id) = 0;

    // Whether two nodes name the same device (Windows compares its paths without regard to case).
    virtual bool sameNode (const std::string& a, const std::string& b) const = 0;

    // Whether the device with id `a` is tried before the one with `b`.
    virtual bool triedBefore (const std::string& a, const std::string& b) const = 0;
};

// The platform's HID service; none where the platform has none.
std::unique_ptr<HidBus> openHidBus();
