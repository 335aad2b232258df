/*
 * Opens one netlink monitor when the first listener joins, passes device events to the listeners
 * in the order they joined, and closes the monitor when the last one leaves. join and leave work
 * through the static pointer in hub(). receive consults the same pointer before each call, because
 * a callback may have destroyed the hub.
 */
#include "UeventHub.h"

#include <algorithm>

namespace
{
    // The hub, while any layer listens.
    std::unique_ptr<UeventHub>& hub()
    {
        static std::unique_ptr<UeventHub> instance;
        return instance;
    }
}

bool UeventHub::join (const void* key, Listener listener)
{
    auto& open = hub();

    if (open == nullptr)
    {
        // Kept local until open() succeeds, so a failed attempt leaves hub() null and the next
        // join starts afresh.
        std::unique_ptr<UeventHub> opened (new UeventHub());

        if (! opened->open())
            return false;

        open = std::move (opened);
    }

    // Shared, so that the copy taken in receive() keeps a callback alive while it runs, even if it
    // leaves its own key.
    open->listeners.emplace_back (key, std::make_shared<Listener> (std::move (listener)));
    return true;
}

void UeventHub::leave (const void* key)
{
    auto& open = hub();

    if (open == nullptr)
        return;

    auto& listeners = open->listeners;
    listeners.erase (std::remove_if (listeners.begin(), listeners.end(), [key] (const auto& listener) { return listener.first == key; }),
                     listeners.end());

    if (listeners.empty())
        open.reset();
}

bool UeventHub::open()
{
    context.reset (udev_new());

    if (context == nullptr)
        return false;

    monitor.reset (udev_monitor_new_from_netlink (context.get(), "udev"));

    if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype (monitor.get(), "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving (monitor.get()) < 0)
        return false;

    watch = std::make_unique<FdWatch> (udev_monitor_get_fd (monitor.get()), [this] { receive(); });
    return true;
}

void UeventHub::receive()
{
    const UdevDevicePtr device { udev_monitor_receive_device (monitor.get()) };
    const char* action = device != nullptr ? udev_device_get_action (device.get()) : nullptr;

    if (action == nullptr)
        return;

    // A listener may leave, and the hub close, while the event is told: each is told from a list of
    // its own, and only while it still listens.
    const auto told = listeners;

    for (const auto& [key, listener] : told)
    {
        auto& now = hub();

        // Compares pointers before touching any member, since this object may already be gone.
        if (now.get() != this)
            return;

        const auto& still = now->listeners;

        if (std::any_of (still.begin(), still.end(), [&] (const auto& entry) { return entry.first == key && entry.second == listener; }))
            (*listener) (device.get(), action);
    }
}
