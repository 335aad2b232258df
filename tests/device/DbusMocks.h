#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A D-Bus service as python-dbusmock plays it, on a private bus that stands in for the system bus or
// the session bus: while this lives, DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS names that
// bus. Every call the mock takes is written to its log. Throws when the bus or the mock cannot be
// started.
class MockService
{
public:
    enum class Bus
    {
        system,
        session
    };

    MockService (const MockService&) = delete;
    MockService& operator= (const MockService&) = delete;

    // The calls the mock has taken so far, one line each: the method and its arguments as dbusmock
    // writes them ("Inhibit \"\" 13 {\"reason\": \"Updating the QTX-44 firmware\"}").
    std::vector<std::string> calls() const;

protected:
    // Starts `python3 -m dbusmock ARGUMENTS` on a new bus and waits for it to own `name`.
    MockService (Bus bus, const std::vector<std::string>& arguments, const char* name);
    ~MockService();

    // Calls the mock's own `method` (org.freedesktop.DBus.Mock) at `path` with the arguments of
    // `types`; throws when it fails.
    void callMock (const char* path, const char* method, const char* types, ...);

    const Bus bus;
    const std::string name;

private:
    // The bus's address as it was, given back when this goes.
    struct SavedAddress
    {
        explicit SavedAddress (const char* variable);
        ~SavedAddress();
        const char* variable;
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
    std::string log;
    Helper daemon, mock;
};

// systemd-logind as python-dbusmock's logind template plays it; with `refusingTheLid`, a logind whose
// policy lets no program hold off a closed lid's suspend: it refuses every lock on handle-lid-switch.
class MockLogind : public MockService
{
public:
    struct Inhibitor
    {
        std::string what, who, why, mode;
    };

    explicit MockLogind (bool refusingTheLid = false);

    // The locks logind holds now (its ListInhibitors).
    std::vector<Inhibitor> inhibitors() const;
};

// The desktop portal's Inhibit on the session bus: it grants every request with the handle
// `requestHandle`, where the request can be closed.
class MockPortal : public MockService
{
public:
    static constexpr const char* requestHandle = "/org/freedesktop/portal/desktop/request/1_1/qtx";

    MockPortal();
};
