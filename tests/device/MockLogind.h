#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// systemd-logind as python-dbusmock's logind template plays it, on a private bus that stands in for
// the system bus: while this lives, DBUS_SYSTEM_BUS_ADDRESS names that bus. Throws when the bus or
// the mock cannot be started.
class MockLogind
{
public:
    struct Inhibitor
    {
        std::string what, who, why, mode;
    };

    MockLogind();
    ~MockLogind();

    MockLogind (const MockLogind&) = delete;
    MockLogind& operator= (const MockLogind&) = delete;

    // The locks logind holds now (its ListInhibitors).
    std::vector<Inhibitor> inhibitors() const;

private:
    pid_t bus = -1;
    pid_t logind = -1;
    std::string previousAddress;
    bool hadAddress = false;
};
