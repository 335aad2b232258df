/*
 * Starts a command with its stdout and stderr on pipes and follows it by polling. A caller polls
 * what readiness() gives, drains the pipes with read() or readErrors(), and asks hasEnded(), which
 * also reaps the process. waitStatus stays -1 until then, and readiness(), describeStatus() and
 * the destructor go by it. Output can still lie in the pipes after the process has ended, so a
 * last read() is needed to have it all.
 */
#include "ToolProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    // Takes what `fd` holds now; false once the pipe has reached its end.
    bool readInto (int fd, std::string& text)
    {
        char buffer[4096];
        ssize_t count = -1;

        while (fd >= 0 && (count = ::read (fd, buffer, sizeof (buffer))) > 0)
            text.append (buffer, (std::size_t) count);

        // Only a read of 0 bytes is the end. An empty pipe still open for writing gives -1
        // (EAGAIN), and a closed `fd` of -1 skips the loop with count still -1, so both return
        // true.
        return count != 0;
    }
}

ToolProcess::ToolProcess (const std::vector<std::string>& arguments, int outputPipeSize, const std::vector<std::string>& through,
                          const std::string& tool)
{
    int out[2], err[2];

    // Close-on-exec keeps the read ends out of the tool: holding one itself, it would get no
    // SIGPIPE after closeOutput(). The copies that dup2 makes on 1 and 2 do not carry the flag.
    if (pipe2 (out, O_CLOEXEC) != 0 || pipe2 (err, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot make the tool's pipes");

    if (outputPipeSize != 0 && fcntl (out[1], F_SETPIPE_SZ, outputPipeSize) < 0)
        throw std::runtime_error ("cannot shrink the tool's output pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, err[1], STDERR_FILENO);

    // A test harness may start this process with SIGPIPE ignored (umockdev-run does), which the tool
    // would inherit: it starts as from a shell instead.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    for (const int signal : { SIGPIPE, SIGHUP, SIGINT, SIGTERM })
        sigaddset (&defaults, signal);
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto command = through;
    command.push_back (tool.empty() ? QTX_UPDTOOL : tool);
    command.insert (command.end(), arguments.begin(), arguments.end());
    // These pointers go into the strings of `command`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const int failed = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    // While this process held a write end, the pipe would never reach its end.
    close (out[1]);
    close (err[1]);
    outPipe = out[0];
    errPipe = err[0];
    // Only the read ends stop blocking; the tool's own writes still wait when a pipe is full.
    fcntl (outPipe, F_SETFL, O_NONBLOCK);
    fcntl (errPipe, F_SETFL, O_NONBLOCK);

    if (failed != 0)
        throw std::runtime_error (std::string ("cannot start qtx-updtool: ") + std::strerror (failed));

    ended = (int) syscall (SYS_pidfd_open, pid, 0);
}

ToolProcess::~ToolProcess()
{
    // A process still running is killed and then reaped, so none outlives this object or stays a
    // zombie.
    if (! hasEnded())
    {
        kill (pid, SIGKILL);
        wait4 (pid, &waitStatus, 0, &used);
    }

    closeOutput();

    if (errPipe >= 0)
        close (errPipe);

    if (ended >= 0)
        close (ended);
}

void ToolProcess::read()
{
    // The read comes before `&& outOpen`, so the pipe is drained whatever the flag says, and a
    // flag once false stays false.
    outOpen = readInto (outPipe, outText) && outOpen;
    readErrors();
}

void ToolProcess::readErrors()
{
    errOpen = readInto (errPipe, errText) && errOpen;
}

std::vector<pollfd> ToolProcess::readiness() const
{
    std::vector<pollfd> watched;

    if (outPipe >= 0 && outOpen)
        watched.push_back ({ outPipe, POLLIN, 0 });

    if (errPipe >= 0 && errOpen)
        watched.push_back ({ errPipe, POLLIN, 0 });

    if (ended >= 0 && waitStatus == -1)
        watched.push_back ({ ended, POLLIN, 0 });

    return watched;
}

int ToolProcess::unreadOutput() const
{
    int unread = 0;
    return outPipe >= 0 && ioctl (outPipe, FIONREAD, &unread) == 0 ? unread : 0;
}

void ToolProcess::closeOutput()
{
    if (outPipe >= 0)
        close (outPipe);

    outPipe = -1;
}

void ToolProcess::signal (int number)
{
    kill (pid, number);
}

bool ToolProcess::hasEnded()
{
    // WNOHANG gives 0 while the process runs, so the status is put back to -1. Once reaped, it is
    // not waited for again.
    if (waitStatus == -1 && wait4 (pid, &waitStatus, WNOHANG, &used) != pid)
        waitStatus = -1;

    return waitStatus != -1;
}

std::string ToolProcess::describeStatus() const
{
    if (waitStatus == -1)
        return "running";

    // A wait status of 13 gives "signal 13", and one of 256 gives "exit 1".
    if (WIFSIGNALED (waitStatus))
        return "signal " + std::to_string (WTERMSIG (waitStatus));

    return "exit " + std::to_string (WEXITSTATUS (waitStatus));
}
