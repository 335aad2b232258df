#pragma once

#include <cerrno>
#include <string>

// A controller that is present but that this program may not use: its node may not be opened
// (EACCES or EPERM: no udev rule gives this user access), or another program has claimed it and
// may be updating it (EBUSY).
struct DeniedNode
{
    std::string node;      // "/dev/hidraw3"
    int error = 0;         // EACCES, EPERM or EBUSY; 0 when there is no such controller
    std::string syspath;   // which device it is, to know it when it leaves
    std::string usbPort;   // its place on the USB bus, "1-4.2"

    bool inUse() const { return error == EBUSY; }
};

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

    // A controller that may not be used has arrived or left, or has become another one, while none
    // is held.
    virtual void deniedCallBack() = 0;

protected:
    // A handler is never deleted through this interface.
    ~HidHandler() = default;
};
