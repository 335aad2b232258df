#pragma once

#include <systemd/sd-bus.h>

#include <memory>

// Owning pointers to sd-bus's objects, each let go as sd-bus wants it.
namespace SdBus
{
    struct BusCloser
    {
        // Closed without a flush: a flush waits without a limit for a bus that does not read, or
        // never finished connecting.
        void operator() (sd_bus* bus) const { sd_bus_close_unref (bus); }
    };

    struct SlotReleaser
    {
        void operator() (sd_bus_slot* slot) const { sd_bus_slot_unref (slot); }
    };

    struct MessageReleaser
    {
        void operator() (sd_bus_message* message) const { sd_bus_message_unref (message); }
    };

    using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
    using SlotPtr = std::unique_ptr<sd_bus_slot, SlotReleaser>;
    using MessagePtr = std::unique_ptr<sd_bus_message, MessageReleaser>;
}
