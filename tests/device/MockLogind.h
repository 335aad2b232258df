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

    MockLogind (const MockLogind&) = delete;
    MockLogind& operator= (const MockLogind&) = delete;

    // The locks logind holds now (its ListInhibitors).
    std::vector<Inhibitor> inhibitors() const;

private:
    // The system bus's address as it was, given back when this goes.
    struct SavedAddress
    {
        SavedAddress();
        ~SavedAddress();
        std::string address;
        bool had = false;
    };

    // A helper process, ended and reaped when it goes: also when the constructor fails half-way.
    struct Helper
    {
        ~Helper();
        pid_t pid = -1;
    };

    SavedAddress savedAddress;
    Helper bus, logind;
};
