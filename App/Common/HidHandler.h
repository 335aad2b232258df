#pragma once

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

protected:
    // A handler is never deleted through this interface.
    ~HidHandler() = default;
};
