#include "MockLogind.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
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
        posix_spawn_file_actions_adddup2 (&actions, out, STDOUT_FILENO);

        pid_t pid = -1;
        const int failed = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);

        if (failed != 0)
            throw std::runtime_error ("cannot start " + arguments[0] + ": " + std::strerror (failed));

        return pid;
    }

    void stop (pid_t pid)
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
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

    bool logindIsOnTheBus()
    {
        Bus connection;
        sd_bus_message* reply = nullptr;
        int owned = 0;
        const bool asked = sd_bus_call_method (connection.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "NameHasOwner", nullptr, &reply, "s", "org.freedesktop.login1") >= 0
                           && sd_bus_message_read (reply, "b", &owned) >= 0;
        sd_bus_message_unref (reply);
        return asked && owned != 0;
    }
}

MockLogind::MockLogind()
{
    if (const char* address = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS"))
    {
        previousAddress = address;
        hadAddress = true;
    }

    // The bus prints its address on the pipe once it listens.
    int fds[2];
    if (pipe (fds) != 0)
        throw std::runtime_error ("cannot make a pipe");

    bus = spawn ({ "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1" }, fds[1]);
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
    logind = spawn ({ "/usr/bin/python3", "-m", "dbusmock", "--template", "logind", "--system" }, quiet);
    close (quiet);

    // The mock takes its name once it is ready to answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (! logindIsOnTheBus())
    {
        if (std::chrono::steady_clock::now() > deadline || waitpid (logind, nullptr, WNOHANG) != 0)
            throw std::runtime_error ("the logind mock did not come up");

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

MockLogind::~MockLogind()
{
    stop (logind);
    stop (bus);

    if (hadAddress)
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", previousAddress.c_str(), 1);
    else
        unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

std::vector<MockLogind::Inhibitor> MockLogind::inhibitors() const
{
    Bus connection;
    sd_bus_message* reply = nullptr;
    std::vector<Inhibitor> locks;

    if (sd_bus_call_method (connection.bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                            "ListInhibitors", nullptr, &reply, "") < 0)
        throw std::runtime_error ("ListInhibitors failed");

    if (sd_bus_message_enter_container (reply, SD_BUS_TYPE_ARRAY, "(ssssuu)") >= 0)
    {
        const char *what, *who, *why, *mode;
        std::uint32_t uid, pid;

        while (sd_bus_message_read (reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
            locks.push_back ({ what, who, why, mode });
    }

    sd_bus_message_unref (reply);
    return locks;
}
