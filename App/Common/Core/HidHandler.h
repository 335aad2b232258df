#pragma once

#include <cerrno>
#include <string>
#include <vector>

// A controller that is present but that this program cannot use, at least not yet: its node may not
// be opened (EACCES or EPERM: no udev rule gives this user access), another program has claimed it
// and may be updating it (EBUSY), or udev is still setting it up (EINPROGRESS): its rules, which
// give the node its permissions, have not run to their end.
struct DeniedNode
{
    std::string node;      // "/dev/hidraw3"
    int error = 0;         // EACCES, EPERM, EBUSY or EINPROGRESS; 0 when there is no such controller
    std::string syspath;   // which device it is, to know it when it leaves
    std::string usbPort;   // its place on the USB bus, "1-4.2"
    int firmware = 0;      // as its release number tells (102 for 1.02)

    bool inUse() const { return error == EBUSY; }
    bool mayNotOpen() const { return error == EACCES || error == EPERM; }
    bool settingUp() const { return error == EINPROGRESS; }

    // Whether it may be taken later: one that has gone, or that fails for any other reason, will not.
    bool isWorthWaitingFor() const { return settingUp() || mayNotOpen() || inUse(); }
};

// The first of `refused` that may not be used, as a screen tells of it: one that udev still sets up
// is nothing to tell of yet. Error 0 when there is none.
inline DeniedNode firstDenied (const std::vector<DeniedNode>& refused)
{
    for (const auto& node : refused)
        if (! node.settingUp())
            return node;

    return {};
}

// The firmware version that a controller's USB release number tells: its four BCD digits, each
// hexadecimal digit read as a decimal one (0x0102 gives 102, version 1.02).
constexpr int firmwareFromRelease (int release)
{
    return release / 4096 * 1000 + release % 4096 / 256 * 100 + release % 256 / 16 * 10 + release % 16;
}

// Whether two refusals are the same: the same controller, refused for the same reason.
inline bool sameRefusal (const DeniedNode& a, const DeniedNode& b)
{
    return a.error == b.error && a.syspath == b.syspath;
}

// The controller the device link holds, and how many were there to choose from when it took it.
struct HeldController
{
    std::string node;             // "/dev/hidraw3"; empty while none is held
    std::string usbPort;          // "1-4.2"
    int controllersPresent = 0;   // QTX-44s on the bus when it was taken, this one included; 1 for a
                                  // link pinned to this one
};

// Receives the controller's three kinds of event, always on the message thread.
class HidHandler
{
public:
    // The controller has gone.
    virtual void removalCallBack() = 0;

    // A controller has been found and taken.
    virtual void matchingCallBack() = 0;

    // The controller has sent an input report.
    virtual void inputCallBack() = 0;

    // While none is held: the controller that may not be used has changed (one has arrived or left,
    // or why it may not be used has changed).
    virtual void deniedCallBack() = 0;

protected:
    // A handler is never deleted through this interface.
    ~HidHandler() = default;
};
