#pragma once

#include "HidHandler.h"

#include <atomic>
#include <vector>

// How the device link reaches the controller through the desktop's HID service: finds it, follows
// its arrival and removal, reads its input reports and its firmware version, sends its output
// reports. Events reach the handler on the message thread; deviceOutput may run on another thread
// and never overlaps the release of the controller.
class HidAccess
{
public:
    virtual ~HidAccess() = default;

    // Starts reporting to `handler`, looking for the controller of `deviceType` (0: the update file
    // is not valid and nothing is taken, 1: it is). False when the service cannot be used. A held
    // controller is claimed: no other updater drives it meanwhile.
    virtual bool initialize (HidHandler* handler, int deviceType) = 0;

    // Lets go of the controller and stops reporting.
    virtual void finalize() = 0;

    // True when a controller is held, after taking one if none was held yet; from here on its
    // arrival is reported.
    virtual bool deviceMatching() = 0;

    // The held controller's firmware version (0x0123 read as 123); 0 when none is held.
    virtual int deviceVersion() = 0;

    // Copies the last input report (at most `length` bytes); the count, 0 when none is held.
    virtual int deviceInput (unsigned char* dst, unsigned int length) = 0;

    // Sends `length` bytes (1 to 64) as one output report. On failure errno tells why: ENODEV when
    // no controller is held.
    virtual bool deviceOutput (const unsigned char* data, unsigned int length) = 0;

    // While none is held, the controllers present that cannot be taken, at least not yet, in the
    // order they are tried. Each is tried again as soon as that may have changed.
    virtual const std::vector<DeniedNode>& deviceRefused() const = 0;

    // Where the held controller is, and how many there were to choose from.
    virtual const HeldController& deviceHeld() const = 0;
};

// At most one device link in a process takes any controller (a bench's links are pinned to one
// each): the layer of that link holds this while it is active.
class AnyControllerLink
{
public:
    // False when another layer holds it.
    static bool take (const HidAccess* layer)
    {
        const HidAccess* none = nullptr;
        return holder.compare_exchange_strong (none, layer);
    }

    // Lets go of it, if `layer` holds it.
    static void release (const HidAccess* layer) { holder.compare_exchange_strong (layer, nullptr); }

private:
    static inline std::atomic<const HidAccess*> holder { nullptr };
};

