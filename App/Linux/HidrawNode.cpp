#include "HidrawNode.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

std::shared_ptr<HidrawNode> HidrawNode::open (int fd, std::function<void()> onReport, std::function<void()> onGone)
{
    std::shared_ptr<HidrawNode> node (new HidrawNode (fd, std::move (onReport), std::move (onGone)));

    // The message loop may still call for a node that an earlier callback of the same round let
    // go of: the callback holds the node only weakly.
    juce::LinuxEventLoop::registerFdCallback (fd, [weak = std::weak_ptr<HidrawNode> (node)] (int)
    {
        if (const auto held = weak.lock())
            held->receive();
    });

    return node;
}

HidrawNode::HidrawNode (int node, std::function<void()> reported, std::function<void()> gone)
    : fd (node), onReport (std::move (reported)), onGone (std::move (gone))
{
}

HidrawNode::~HidrawNode()
{
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    close (fd);
}

bool HidrawNode::write (const unsigned char* data, unsigned int length) const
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

    if (count >= 0)
    {
        reportLength = (int) count;
        onReport();
    }
    else if (errno != EAGAIN && errno != EINTR)
    {
        // The loop also calls here on POLLHUP or POLLERR, when the read fails too: any such failure
        // means the node is of no more use.
        onGone();
    }
}
