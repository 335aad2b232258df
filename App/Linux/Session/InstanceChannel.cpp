#include "InstanceChannel.h"

#include "Diagnostics.h"

#include <cerrno>
#include <fcntl.h>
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

        if (sendTo (socketPath, commandLine))
            return false;

        // The lock's holder does not listen: an instance that hangs, or a process that inherited the
        // lock from one and never went on to run its own program. Quitting would leave the user
        // with no window at all for as long as it lives; a controller stays one updater's by its
        // own claim.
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

bool InstanceChannel::sendTo (const juce::String& path, const juce::String& commandLine)
{
    sockaddr_un address;

    if (! fillAddress (address, path))
        return false;

    // The running instance takes the lock before it listens: give it a moment to get there.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        if (connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
        {
            bool sent = false;

            if (peerIsThisUser (fd))
            {
                const auto* bytes = commandLine.toRawUTF8();
                const auto length = std::min (strlen (bytes), InstanceMessage::maxBytes);
                sent = send (fd, bytes, length, MSG_NOSIGNAL) == (ssize_t) length;
            }

            close (fd);
            return sent;
        }

        close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return false;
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

    // End of the message (or a broken or oversized one): the other instance has had its say.
    const auto text = client->message.text();
    const auto commandLine = juce::String::fromUTF8 (text.data(), (int) text.size());
    closeClient (fd);

    if (handler != nullptr)
        handler (commandLine);
}

void InstanceChannel::closeClient (int fd)
{
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    close (fd);
    clients.erase (std::remove_if (clients.begin(), clients.end(), [fd] (const Client& c) { return c.fd == fd; }),
                   clients.end());
}
