#pragma once

#include <string>

// A controller that is present but whose node this user may not open (no udev rule gives access).
struct DeniedNode
{
    std::string node;      // "/dev/hidraw3"
    int error = 0;         // EACCES or EPERM; 0 when there is no such controller
    std::string syspath;   // which device it is, to know it when it leaves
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

    // A controller that may not be opened has arrived or left while none is held.
    virtual void deniedCallBack() = 0;

protected:
    // A handler is never deleted through this interface.
    ~HidHandler() = default;
};
