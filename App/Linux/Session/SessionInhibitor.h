#pragma once

#include "SleepInhibitor.h"

#include <memory>
#include <string>

typedef struct sd_bus sd_bus;

// Holds off sleep, shut-down, the idle action and a closed lid's suspend with a "block" inhibitor
// lock of systemd-logind on the system bus; and the desktop's own suspend, idle and log-out through
// the desktop portal (org.freedesktop.portal.Inhibit) on the session bus, where the session has one.
// DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS name other buses, as usual.
//
// Both requests go out at once and end within one short limit, the buses' connections included: a
// bus or a service that does not answer in time counts as none. logind's lock is a descriptor and
// the portal's lasts while this process stays on the session bus: both go when they are let go of,
// and also when the process ends in any way.
class SessionInhibitor : public SleepInhibitor
{
public:
    // `window` names the window the update belongs to, as the portal knows windows ("x11:3a00007");
    // empty for a program without one.
    explicit SessionInhibitor (std::string window = {});
    ~SessionInhibitor() override;

    SessionInhibitor (const SessionInhibitor&) = delete;
    SessionInhibitor& operator= (const SessionInhibitor&) = delete;

    std::vector<std::string> acquire (const std::string& who, const std::string& why) override;
    void release() override;

private:
    struct BusCloser
    {
        void operator() (sd_bus* bus) const;
    };

    const std::string window;
    int lock = -1;
    // The session bus, kept open while the portal holds off the desktop's suspend, and the handle of
    // that request.
    std::unique_ptr<sd_bus, BusCloser> portalBus;
    std::string portalRequest;
};
