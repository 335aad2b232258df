#include "HidrawNode.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

std::unique_ptr<HidrawNode> HidrawNode::open (int fd, std::function<void()> onReport, std::function<void()> onGone)
{
    std::unique_ptr<HidrawNode> node (new HidrawNode (fd, std::move (onReport), std::move (onGone)));
    node->readable = std::make_unique<FdWatch> (fd, [held = node.get()] { held->receive(); });
    return node;
}

int HidrawNode::claim (const char* path, int& error)
{
    const int fd = openUnclaimed (path, error);

    if (fd >= 0 && ! lock (fd, error))
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

int HidrawNode::openUnclaimed (const char* path, int& error)
{
    const int fd = ::open (path, O_RDWR | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
        error = errno;

    return fd;
}

bool HidrawNode::lock (int fd, int& error)
{
    if (flock (fd, LOCK_EX | LOCK_NB) == 0)
        return true;

    error = errno == EWOULDBLOCK ? EBUSY : errno;
    return false;
}

bool HidrawNode::isClaimed (const char* path)
{
    struct stat node {};

    if (stat (path, &node) != 0)
        return false;

    // "1: FLOCK  ADVISORY  WRITE 4242 00:05:1234 0 EOF": the lock's kind, its holder and the file
    // as major:minor (hexadecimal) of its file system and inode. A line with "->" is a waiter.
    std::FILE* locks = std::fopen ("/proc/locks", "re");

    if (locks == nullptr)
        return false;

    bool claimed = false;
    char line[256];

    while (! claimed && std::fgets (line, sizeof (line), locks) != nullptr)
    {
        char kind[16] {};
        unsigned int major = 0, minor = 0;
        std::uintmax_t inode = 0;

        claimed = std::sscanf (line, "%*d: %15s %*s %*s %*d %x:%x:%" SCNuMAX, kind, &major, &minor, &inode) == 4
                  && std::string (kind) == "FLOCK" && major == ::major (node.st_dev) && minor == ::minor (node.st_dev)
                  && inode == (std::uintmax_t) node.st_ino;
    }

    std::fclose (locks);
    return claimed;
}

HidrawNode::HidrawNode (int node, std::function<void()> reported, std::function<void()> gone)
    : fd (node), onReport (std::move (reported)), onGone (std::move (gone))
{
}

HidrawNode::~HidrawNode()
{
    readable.reset();
    ::close (fd);
}

bool HidrawNode::write (const unsigned char* data, unsigned int length)
{
    if (data == nullptr || length == 0 || length > reportSize)
    {
        errno = EINVAL;
        return false;
    }

    // hidraw takes the report number first; the controller's reports are unnumbered, so it is 0
    // and the kernel does not send it on.
    std::array<unsigned char, reportSize + 1> packet {};
    std::copy_n (data, length, packet.begin() + 1);

    const auto written = ::write (fd, packet.data(), packet.size());

    if (written >= 0 && written != (ssize_t) packet.size())
        errno = EIO;

    return written == (ssize_t) packet.size();
}

int HidrawNode::lastReport (unsigned char* dst, unsigned int length) const
{
    if (dst == nullptr)
        return 0;

    const auto count = std::min ((unsigned int) reportLength, length);
    std::copy_n (report.begin(), count, dst);
    return (int) count;
}

void HidrawNode::receive()
{
    // One read() is one report; the kernel drops what does not fit into the 64 bytes.
    const auto count = read (fd, report.data(), report.size());

    // The owner may let go of this node in either call: each is made from a copy of its own, and
    // nothing of the node is touched after it.
    if (count >= 0)
    {
        reportLength = (int) count;
        const auto reported = onReport;
        reported();
    }
    else if (errno != EAGAIN && errno != EINTR)
    {
        // The loop also calls here on POLLHUP or POLLERR, when the read fails too: any such failure
        // means the node is of no more use.
        const auto gone = onGone;
        gone();
    }
}
