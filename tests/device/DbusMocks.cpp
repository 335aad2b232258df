/*
 * Runs a private D-Bus daemon and a python-dbusmock process on it, and lets tests read back what
 * the mock was asked. The order in the MockService constructor matters: the bus must print its
 * address, the address must go into the environment, and only then can the mock start and
 * connections be opened, as both find the bus through that variable. Each request to the mock uses
 * a short-lived Connection of its own. MockLogind and MockPortal only choose the mock's arguments
 * and then talk to it through the base class. On the way out the mock ends first, then the bus,
 * and the old address comes back last.
 */
#include "DbusMocks.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    // The environment for the helpers: the test's own, without the preload that emulates /sys and
    // /dev for this process only.
    std::vector<std::string> helperEnvironment()
    {
        std::vector<std::string> variables;

        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp (*entry, "LD_PRELOAD=", 11) != 0)
                variables.emplace_back (*entry);

        return variables;
    }

    // Starts `arguments` with stdout into `out`.
    pid_t spawn (const std::vector<std::string>& arguments, int out)
    {
        // argv and envp hold bare pointers into `arguments` and `variables`, so both must stay
        // alive and unchanged until posix_spawn returns.
        auto variables = helperEnvironment();
        std::vector<char*> argv, envp;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        for (auto& variable : variables)
            envp.push_back (variable.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The copy on stdout stays open in the child, while `out` itself, which the callers open
        // with O_CLOEXEC, closes on exec. The child's stdout is thus its only hold on the pipe or
        // log.
        posix_spawn_file_actions_adddup2 (&actions, out, STDOUT_FILENO);

        pid_t pid = -1;
        // posix_spawn does not search PATH, so argv[0] must be a full path. It returns the error
        // number and does not report through errno, which is why `failed` goes to strerror.
        const int failed = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);

        if (failed != 0)
            throw std::runtime_error ("cannot start " + arguments[0] + ": " + std::strerror (failed));

        return pid;
    }

    // A connection to the stand-in bus.
    struct Connection
    {
        // sd-bus takes the address from DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS, so
        // this reaches the private bus only while MockService has that variable set.
        explicit Connection (MockService::Bus bus)
        {
            if ((bus == MockService::Bus::system ? sd_bus_open_system (&bus_) : sd_bus_open_user (&bus_)) < 0)
                throw std::runtime_error ("cannot reach the stand-in bus");
        }

        ~Connection() { sd_bus_flush_close_unref (bus_); }

        sd_bus* bus_ = nullptr;
    };

    bool isOnTheBus (sd_bus* bus, const std::string& name)
    {
        sd_bus_message* reply = nullptr;
        // sd-bus stores a "b" into an int; a bool here would be overrun. A failed call counts as
        // not owned.
        int owned = 0;
        const bool asked = sd_bus_call_method (bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "NameHasOwner", nullptr, &reply, "s", name.c_str()) >= 0
                           && sd_bus_message_read (reply, "b", &owned) >= 0;
        sd_bus_message_unref (reply);
        return asked && owned != 0;
    }

    struct OwnerWatch
    {
        // A reference, so the string given must outlive the watch.
        const std::string& name;
        bool owned = false;
    };

    // Called from inside sd_bus_process. The match lets through changes of every name on the bus,
    // hence the comparison. The signal carries the name, its old owner and its new one; an empty
    // new owner means the name was given up, which sets `owned` back to false.
    int noteOwner (sd_bus_message* signal, void* context, sd_bus_error*)
    {
        auto& watch = *static_cast<OwnerWatch*> (context);
        const char *name, *before, *after;

        if (sd_bus_message_read (signal, "sss", &name, &before, &after) >= 0 && watch.name == name)
            watch.owned = *after != '\0';

        return 0;
    }

    // Waits until the mock owns `name` on the bus: the bus announces it; returns false when the mock
    // ends first or the deadline passes.
    bool awaitName (MockService::Bus bus, const std::string& name, pid_t mock, std::chrono::steady_clock::time_point deadline)
    {
        Connection connection (bus);
        OwnerWatch watch { name };
        sd_bus_slot* match = nullptr;

        if (sd_bus_match_signal (connection.bus_, &match, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "NameOwnerChanged", noteOwner, &watch) < 0)
            return false;

        // The name may have been taken before the match was in place.
        watch.owned = isOnTheBus (connection.bus_, name);
        // Readable once the mock has ended; a kernel without pidfds leaves only the deadline.
        const int ended = (int) syscall (SYS_pidfd_open, mock, 0);

        while (! watch.owned)
        {
            const int processed = sd_bus_process (connection.bus_, nullptr);

            if (processed < 0)
                break;

            // Something was handled, so look at `owned` again and go on until the queue is empty.
            // Messages already read from the socket would not wake poll.
            if (processed > 0)
                continue;

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            // Without a pidfd only the first entry is polled, and the second keeps its revents of
            // 0, so the test for an ended mock stays false. A poll that times out returns 0, and
            // the next round then finds no time left.
            pollfd watched[] = { { sd_bus_get_fd (connection.bus_), (short) sd_bus_get_events (connection.bus_), 0 }, { ended, POLLIN, 0 } };

            if (left <= 0 || poll (watched, ended >= 0 ? 2 : 1, (int) left) < 0 || watched[1].revents != 0)
                break;
        }

        if (ended >= 0)
            close (ended);

        // The slot points at `watch`, a local, so the match must not outlive this call.
        sd_bus_slot_unref (match);
        return watch.owned;
    }

    const char* addressVariable (MockService::Bus bus)
    {
        return bus == MockService::Bus::system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
    }
}

MockService::SavedAddress::SavedAddress (const char* name) : variable (name)
{
    // The value is copied because a later setenv may invalidate what getenv returned. `had` tells
    // an unset variable from one set to an empty value, so that the destructor can restore either.
    if (const char* value = std::getenv (variable))
    {
        address = value;
        had = true;
    }
}

MockService::SavedAddress::~SavedAddress()
{
    if (had)
        setenv (variable, address.c_str(), 1);
    else
        unsetenv (variable);
}

MockService::Helper::~Helper()
{
    // The check matters: kill with a pid of -1, the value before a start, would signal every
    // process this user may signal. waitpid then blocks until the helper has ended.
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}

// savedAddress is initialised before the body changes the variable, so it holds the caller's
// value. The log's name carries the process id and the service, which keeps test processes running
// side by side, and the two mocks within one, from sharing a file.
MockService::MockService (Bus kind, const std::vector<std::string>& arguments, const char* service)
    : bus (kind), name (service), savedAddress (addressVariable (kind)),
      log (testing::TempDir() + "qtx-dbusmock-" + std::to_string (getpid()) + "-" + service + ".log")
{
    // The bus prints its address on the pipe once it listens.
    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot make a pipe");

    // --nofork keeps the daemon in the process that was spawned, so daemon.pid is the one to end.
    // --session only picks the daemon's configuration and serves both kinds; which bus it stands
    // in for is decided by the variable set below.
    daemon.pid = spawn ({ "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1" }, fds[1]);
    // While this end stayed open here, the read below would never see the end of the pipe if the
    // daemon died without printing.
    close (fds[1]);

    std::string address;
    char ch;
    // Reads up to the newline and not to the end of the pipe, since the daemon goes on running
    // with its stdout open.
    while (read (fds[0], &ch, 1) == 1 && ch != '\n')
        address += ch;
    close (fds[0]);

    if (address.empty())
        throw std::runtime_error ("the stand-in bus gave no address");

    // Must come before the mock is spawned: spawn copies the environment as it is at that moment.
    setenv (addressVariable (kind), address.c_str(), 1);

    // The mock tells every call on its stdout, for calls().
    const int logged = open (log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> command { "/usr/bin/python3", "-m", "dbusmock" };
    command.insert (command.end(), arguments.begin(), arguments.end());
    mock.pid = spawn (command, logged);
    close (logged);

    // The mock takes its name once it is ready to answer.
    if (! awaitName (bus, name, mock.pid, std::chrono::steady_clock::now() + std::chrono::seconds (30)))
        throw std::runtime_error (name + "'s mock did not come up");
}

MockService::~MockService()
{
    // The mock is still running here, as members are destroyed after this body. Unlinking removes
    // only the name, and the mock can go on writing to its open file.
    unlink (log.c_str());
}

std::vector<std::string> MockService::calls() const
{
    std::vector<std::string> lines;
    std::ifstream in (log);

    // "1797435854.822 Inhibit ...": the time goes.
    for (std::string line; std::getline (in, line);)
        lines.push_back (line.substr (line.find (' ') + 1));

    return lines;
}

// The arguments after `types` are unchecked and must match it in number and C type, as sd-bus
// expects: a string as const char*, an array as its count followed by its elements.
void MockService::callMock (const char* path, const char* method, const char* types, ...)
{
    Connection connection (bus);
    sd_bus_message* call = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    va_list arguments;
    va_start (arguments, types);
    int result = sd_bus_message_new_method_call (connection.bus_, &call, name.c_str(), path, "org.freedesktop.DBus.Mock", method);

    // Each step runs only if the one before succeeded, so `result` keeps the first failure, while
    // va_end and the releases below happen in either case.
    if (result >= 0)
        result = sd_bus_message_appendv (call, types, arguments);

    va_end (arguments);

    if (result >= 0)
        result = sd_bus_call (connection.bus_, call, 0, &error, nullptr);

    // Copied before sd_bus_error_free releases the message. An error without a message falls back
    // to the code, which sd-bus returns as a negative errno.
    const std::string why = error.message != nullptr ? error.message : std::strerror (-result);
    sd_bus_error_free (&error);
    sd_bus_message_unref (call);

    if (result < 0)
        throw std::runtime_error (std::string ("the mock's ") + method + " failed: " + why);
}

MockLogind::MockLogind (bool refusingTheLid)
    : MockService (Bus::system,
                   { "--template", refusingTheLid ? QTX_TEST_SOURCE_DIR "/device/logind_refusing_the_lid.py" : "logind", "--system" },
                   "org.freedesktop.login1")
{
}

std::vector<MockLogind::Inhibitor> MockLogind::inhibitors() const
{
    Connection connection (bus);
    sd_bus_message* reply = nullptr;
    std::vector<Inhibitor> locks;

    if (sd_bus_call_method (connection.bus_, name.c_str(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "ListInhibitors",
                            nullptr, &reply, "")
        < 0)
        throw std::runtime_error ("ListInhibitors failed");

    if (sd_bus_message_enter_container (reply, SD_BUS_TYPE_ARRAY, "(ssssuu)") >= 0)
    {
        const char *what, *who, *why, *mode;
        std::uint32_t uid, pid;

        // The strings belong to `reply`, so they are copied into the Inhibitor before the message
        // is released. uid and pid are read because the signature demands it, then dropped. The
        // loop ends when read returns 0 at the end of the array.
        while (sd_bus_message_read (reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
            locks.push_back ({ what, who, why, mode });
    }

    sd_bus_message_unref (reply);
    return locks;
}

MockPortal::MockPortal()
    : MockService (Bus::session, { "--session", "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit" },
                   "org.freedesktop.portal.Desktop")
{
    // A line of Python that the mock runs on each Inhibit call; what it assigns to `ret` is the
    // reply, here the request's object path to match the "o" signature.
    const auto granted = std::string ("ret = dbus.ObjectPath('") + requestHandle + "')";
    callMock ("/org/freedesktop/portal/desktop", "AddMethod", "sssss", "org.freedesktop.portal.Inhibit", "Inhibit", "sua{sv}", "o",
              granted.c_str());
    // After the path and the interface, 0 is the number of properties and 1 the number of methods;
    // the four strings that follow make up that one "(ssss)" entry, Close.
    callMock ("/org/freedesktop/portal/desktop", "AddObject", "ssa{sv}a(ssss)", requestHandle, "org.freedesktop.portal.Request", 0, 1,
              "Close", "", "", "");
}
