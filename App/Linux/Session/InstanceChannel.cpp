#include "InstanceChannel.h"

#include "Diagnostics.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr size_t maxPendingClients = 8;

    // A folder that only this user can enter: owned by us, no access for group or others, not a link.
    bool isPrivateFolder (const juce::String& path)
    {
        struct stat info {};
        return lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
                && info.st_uid == getuid() && (info.st_mode & 077) == 0;
    }

    bool fillAddress (sockaddr_un& address, const juce::String& path)
    {
        address = {};
        address.sun_family = AF_UNIX;
        const auto* utf8 = path.toRawUTF8();
        const auto length = strlen (utf8);

        if (length >= sizeof (address.sun_path))
            return false;

        memcpy (address.sun_path, utf8, length + 1);
        return true;
    }

    bool peerIsThisUser (int fd)
    {
        ucred credentials {};
        socklen_t size = sizeof (credentials);
        return getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
    }

    // The answer goes to the terminal of whoever started the later instance: no control characters.
    juce::String printable (const juce::String& text)
    {
        juce::String shown;

        for (auto character = text.getCharPointer(); ! character.isEmpty(); ++character)
            shown += *character < 0x20 || *character == 0x7f ? juce::juce_wchar ('?') : *character;

        return shown;
    }

    // The running instance's answer: one line, sent once it has dealt with the message. None when
    // the line has not come within `waitMs`, or the connection ends without it.
    std::optional<juce::String> readAnswer (int fd, int waitMs)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds (waitMs);
        InstanceMessage answer;
        char buffer[256];

        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            pollfd readable { fd, POLLIN, 0 };
            const int polled = left > 0 ? poll (&readable, 1, (int) left) : 0;

            if (polled < 0 && errno == EINTR)
                continue;

            if (polled <= 0)
                return std::nullopt;

            const auto received = read (fd, buffer, sizeof (buffer));

            if (received < 0 && errno == EINTR)
                continue;

            if (received <= 0 || ! answer.append (buffer, (size_t) received) || std::memchr (buffer, '\n', (size_t) received) != nullptr)
                break;
        }

        const auto text = answer.text();
        const auto end = text.find ('\n');

        if (end == std::string::npos)
            return std::nullopt;

        return printable (juce::String::fromUTF8 (text.data(), (int) end));
    }
}

InstanceChannel::InstanceChannel (const juce::String& programName, Handler onAnotherInstance)
    : name (programName), handler (std::move (onAnotherInstance))
{
}

InstanceChannel::~InstanceChannel()
{
    while (! clients.empty())
        closeClient (clients.back().fd);

    if (listenFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (listenFd);
        close (listenFd);
        unlink (socketPath.toRawUTF8());
    }

    if (lockFd >= 0)
        close (lockFd);
}

juce::String InstanceChannel::runtimeFolder (const juce::String& programName)
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtime.startsWithChar ('/') && isPrivateFolder (runtime))
        return runtime;

    const auto fallback = "/tmp/" + programName + "-" + juce::String ((int) getuid());
    mkdir (fallback.toRawUTF8(), 0700);
    return isPrivateFolder (fallback) ? fallback : juce::String();
}

bool InstanceChannel::claim (const juce::String& commandLine)
{
    const auto folder = runtimeFolder (name);

    if (folder.isEmpty())
        return true;

    const auto lockPath = folder + "/" + name + ".lock";
    socketPath = folder + "/" + name + ".socket";

    lockFd = open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (lockFd < 0)
        return true;

    if (flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        close (lockFd);
        lockFd = -1;

        if (const auto display = sendTo (socketPath, commandLine))
        {
            writeDiagnostic (display->isEmpty() ? std::string ("already running, with no window to bring to the front")
                                                : "already running: its window was brought to the front on display " + display->toStdString());
            return false;
        }

        // The lock's holder does not listen, or takes the message and never answers: an instance
        // that hangs, or a process that inherited the lock and the socket from one and never went
        // on to run its own program. Quitting would leave the user with no window at all for as
        // long as it lives; a controller stays one updater's by its own claim.
        writeDiagnostic ("the running instance does not answer: this one runs on its own");
        return true;
    }

    // The lock is ours, so a socket file left in the folder belongs to an instance that has ended.
    unlink (socketPath.toRawUTF8());
    sockaddr_un address;

    if (! fillAddress (address, socketPath))
        return true;

    listenFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (listenFd < 0 || bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
         || listen (listenFd, (int) maxPendingClients) != 0)
    {
        if (listenFd >= 0)
            close (listenFd);

        listenFd = -1;
        return true;
    }

    juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { acceptConnection(); });
    return true;
}

std::optional<juce::String> InstanceChannel::sendTo (const juce::String& path, const juce::String& commandLine)
{
    sockaddr_un address;

    if (! fillAddress (address, path))
        return std::nullopt;

    // The running instance takes the lock before it listens: give it a moment to get there.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return std::nullopt;

        if (connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
        {
            std::optional<juce::String> answer;

            if (peerIsThisUser (fd))
            {
                const auto* bytes = commandLine.toRawUTF8();
                const auto length = std::min (strlen (bytes), InstanceMessage::maxBytes);

                // The end of the sending is the end of the message.
                if (send (fd, bytes, length, MSG_NOSIGNAL) == (ssize_t) length && shutdown (fd, SHUT_WR) == 0)
                    answer = readAnswer (fd, answerWaitMs);
            }

            close (fd);
            return answer;
        }

        close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return std::nullopt;
}

void InstanceChannel::acceptConnection()
{
    const int fd = accept4 (listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);

    if (fd < 0)
        return;

    if (! peerIsThisUser (fd) || clients.size() >= maxPendingClients)
    {
        close (fd);
        return;
    }

    clients.push_back ({ fd, {} });
    juce::LinuxEventLoop::registerFdCallback (fd, [this] (int ready) { readMessage (ready); });
}

void InstanceChannel::readMessage (int fd)
{
    auto client = std::find_if (clients.begin(), clients.end(), [fd] (const Client& c) { return c.fd == fd; });

    if (client == clients.end())
        return;

    char buffer[512];
    const auto received = read (fd, buffer, sizeof (buffer));

    if (received < 0 && (errno == EAGAIN || errno == EINTR))
        return;

    if (received > 0 && client->message.append (buffer, (size_t) received))
        return;

    // End of the message (or a broken or oversized one): the other instance has had its say, and
    // waits to hear where the window came to the front.
    const auto text = client->message.text();
    const auto commandLine = juce::String::fromUTF8 (text.data(), (int) text.size());
    const auto display = handler != nullptr ? handler (commandLine) : juce::String();
    const auto answer = display.removeCharacters ("\n") + "\n";

    // A line into a socket nothing has been written to: it never has to wait. A later instance that
    // has gone already hears nothing.
    send (fd, answer.toRawUTF8(), answer.getNumBytesAsUTF8(), MSG_NOSIGNAL | MSG_DONTWAIT);
    closeClient (fd);
}

void InstanceChannel::closeClient (int fd)
{
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    close (fd);
    clients.erase (std::remove_if (clients.begin(), clients.end(), [fd] (const Client& c) { return c.fd == fd; }),
                   clients.end());
}
