#pragma once

#include "FdWatch.h"
#include "UdevPointers.h"

#include <functional>
#include <memory>
#include <vector>

// The process's one udev monitor of hidraw devices: each device layer hears every uevent from it, so
// that a bench's many layers do not each watch the bus (and the message loop does not poll a socket
// for each). It listens on the "udev" source, which announces a node only after udev's rules have
// given it its permissions. It is open while any layer listens. Message thread only.
class UeventHub
{
public:
    // Called with the device of each uevent and its action ("add", "remove", ...).
    using Listener = std::function<void (udev_device* device, const char* action)>;

    // `listener` hears each uevent from now on, until leave with the same `key`; false when the
    // monitor cannot be opened.
    static bool join (const void* key, Listener listener);
    static void leave (const void* key);

private:
    UeventHub() = default;
    bool open();
    void receive();

    UdevPtr context;
    UdevMonitorPtr monitor;
    std::unique_ptr<FdWatch> watch;
    std::vector<std::pair<const void*, std::shared_ptr<Listener>>> listeners;
};
