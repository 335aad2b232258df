/*
 * Starts a private D-Bus daemon and a logind mock as child processes, points
 * DBUS_SYSTEM_BUS_ADDRESS at that daemon, and asks the mock over sd-bus which locks it holds. The
 * constructor's order matters: the daemon must print its address before the variable is set, and
 * the variable must be set before the mock is spawned or a Bus is opened, since both find the bus
 * through it. Teardown follows reverse member order: the mock ends first, then the daemon, then
 * the old address returns.
 */
#include "MockLogind.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

        // Compares 11 characters, the name with its equals sign, so a variable such as
        // LD_PRELOAD_X is kept.
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp (*entry, "LD_PRELOAD=", 11) != 0)
                variables.emplace_back (*entry);

        return variables;
    }

    // Starts `arguments` with stdout into `out`.
    pid_t spawn (const std::vector<std::string>& arguments, int out)
    {
        // envp holds bare pointers into these strings, so they must stay alive and unchanged until
        // posix_spawn has returned.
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
        // The descriptors passed in are close-on-exec, but the duplicate made here is not, so the
        // helper keeps it as its stdout.
        posix_spawn_file_actions_adddup2 (&actions, out, STDOUT_FILENO);

        pid_t pid = -1;
        const int failed = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);

        if (failed != 0)
            throw std::runtime_error ("cannot start " + arguments[0] + ": " + std::strerror (failed));

        return pid;
    }

    struct Bus
    {
        Bus()
        {
            if (sd_bus_open_system (&bus) < 0)
                throw std::runtime_error ("cannot reach the stand-in system bus");
        }

        ~Bus() { sd_bus_flush_close_unref (bus); }

        sd_bus* bus = nullptr;
    };

    constexpr const char* logindName = "org.freedesktop.login1";

    bool logindIsOnTheBus (sd_bus* bus)
    {
        sd_bus_message* reply = nullptr;
        int owned = 0;
        const bool asked = sd_bus_call_method (bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "NameHasOwner", nullptr, &reply, "s", logindName) >= 0
                           && sd_bus_message_read (reply, "b", &owned) >= 0;
        sd_bus_message_unref (reply);
        return asked && owned != 0;
    }

    int noteLogindOwner (sd_bus_message* signal, void* owned, sd_bus_error*)
    {
        const char *name, *before, *after;

        // The strings are the name, its old owner and its new owner. For logind's name, "" then
        // ":1.5" sets the flag, while ":1.5" then "" clears it; other names leave it alone.
        if (sd_bus_message_read (signal, "sss", &name, &before, &after) >= 0 && std::strcmp (name, logindName) == 0)
            *static_cast<bool*> (owned) = *after != '\0';

        return 0;
    }

    // Waits until the mock owns logind's name on the bus: the bus announces it; returns false when
    // the mock ends first or the deadline passes.
    bool awaitLogind (pid_t mock, std::chrono::steady_clock::time_point deadline)
    {
        Bus connection;
        bool owned = false;
        sd_bus_slot* match = nullptr;

        if (sd_bus_match_signal (connection.bus, &match, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "NameOwnerChanged", noteLogindOwner, &owned) < 0)
            return false;

        // The name may have been taken before the match was in place.
        owned = logindIsOnTheBus (connection.bus);
        // Readable once the mock has ended; a kernel without pidfds leaves only the deadline.
        const int ended = (int) syscall (SYS_pidfd_open, mock, 0);

        while (! owned)
        {
            // Messages already read into sd-bus's queue no longer make the socket readable, so the
            // queue is drained until this returns 0; polling earlier could sleep past the
            // announcement.
            const int processed = sd_bus_process (connection.bus, nullptr);

            if (processed < 0)
                break;

            if (processed > 0)
                continue;

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            pollfd watched[] = { { sd_bus_get_fd (connection.bus), (short) sd_bus_get_events (connection.bus), 0 }, { ended, POLLIN, 0 } };

            // Without a pidfd only the first entry is polled, and the second keeps its revents of
            // 0. A poll that times out returns 0 and goes round again, where `left` has run out.
            if (left <= 0 || poll (watched, ended >= 0 ? 2 : 1, (int) left) < 0 || watched[1].revents != 0)
                break;
        }

        if (ended >= 0)
            close (ended);

        sd_bus_slot_unref (match);
        return owned;
    }
}

MockLogind::SavedAddress::SavedAddress()
{
    if (const char* value = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS"))
    {
        address = value;
        // Tells a variable that was set but empty from one that was not set, so that the
        // destructor restores either state.
        had = true;
    }
}

MockLogind::SavedAddress::~SavedAddress()
{
    if (had)
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    else
        unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

MockLogind::Helper::~Helper()
{
    // A helper that was not started still has -1, and kill with -1 would signal every process this
    // user may signal.
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}

MockLogind::MockLogind()
{
    // The bus prints its address on the pipe once it listens.
    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot make a pipe");

    bus.pid = spawn ({ "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1" }, fds[1]);
    // If this copy stayed open, the read below would wait forever should the daemon die without
    // printing a line.
    close (fds[1]);

    std::string address;
    char ch;
    while (read (fds[0], &ch, 1) == 1 && ch != '\n')
        address += ch;
    close (fds[0]);

    if (address.empty())
        throw std::runtime_error ("the stand-in system bus gave no address");

    setenv ("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    // The mock tells every call on its stdout: not for the test's output.
    const int quiet = open ("/dev/null", O_WRONLY | O_CLOEXEC);
    logind.pid = spawn ({ "/usr/bin/python3", "-m", "dbusmock", "--template", "logind", "--system" }, quiet);
    close (quiet);

    // The mock takes its name once it is ready to answer.
    if (! awaitLogind (logind.pid, std::chrono::steady_clock::now() + std::chrono::seconds (30)))
        throw std::runtime_error ("the logind mock did not come up");
}

std::vector<MockLogind::Inhibitor> MockLogind::inhibitors() const
{
    Bus connection;
    sd_bus_message* reply = nullptr;
    std::vector<Inhibitor> locks;

    if (sd_bus_call_method (connection.bus, logindName, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                            "ListInhibitors", nullptr, &reply, "") < 0)
        throw std::runtime_error ("ListInhibitors failed");

    if (sd_bus_message_enter_container (reply, SD_BUS_TYPE_ARRAY, "(ssssuu)") >= 0)
    {
        const char *what, *who, *why, *mode;
        std::uint32_t uid, pid;

        // Gives 0 after the last entry. The strings belong to the reply, so they are copied into
        // the Inhibitor before it is released; uid and pid are read because the signature has
        // them, then dropped.
        while (sd_bus_message_read (reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
            locks.push_back ({ what, who, why, mode });
    }

    sd_bus_message_unref (reply);
    return locks;
}
