#pragma once

#include "SleepInhibitor.h"

#include <string>

// Holds off sleep, shut-down and the idle action while it is held: a "block" inhibitor lock of
// systemd-logind, taken on the system bus (DBUS_SYSTEM_BUS_ADDRESS names another bus, as usual).
// The lock is a descriptor; logind lets go of it when the descriptor is closed, also when the
// process ends in any way.
class SessionInhibitor : public SleepInhibitor
{
public:
    SessionInhibitor() = default;
    ~SessionInhibitor() override;

    SessionInhibitor (const SessionInhibitor&) = delete;
    SessionInhibitor& operator= (const SessionInhibitor&) = delete;

    // Takes the lock for `who`, saying `why`. Empty when held; otherwise why not (no system bus, no
    // logind, or logind refused), and nothing is held.
    std::string acquire (const std::string& who, const std::string& why) override;

    void release() override;

private:
    int lock = -1;
};
