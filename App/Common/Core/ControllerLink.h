#pragma once

#include "HidCtrl.h"
#include "UpdateTransfer.h"

#include <condition_variable>
#include <mutex>
#include <optional>

// The update's side of the controller, between the thread that hears it and the worker that talks
// to it. The device callbacks hand over what the controller did (a report, an arrival, a removal)
// on the message thread; the worker sends a command through the device link and waits for what
// comes next. The first report after a command is its reply; a report shorter than two bytes
// answers nothing; an arrival or a removal comes before a reply that waits beside it, and of the two
// the first is kept. A stop ends every wait at once.
class ControllerLink : public TransferLink
{
public:
    explicit ControllerLink (HidCtrl& ctrl);

    // Before an update: forgets every report, arrival, removal and stop.
    void reset();

    // From the device callbacks.
    void reportReceived (const unsigned char* data, int length);
    void presenceChanged (Event event);

    // From any thread: every wait of the worker ends at once.
    void stop();

    int send (const unsigned char* report) override;
    Received await (int timeoutMs) override;
    bool pause (int ms) override;
    bool stopRequested() const override;
    std::chrono::steady_clock::time_point now() const override;

private:
    HidCtrl& hidCtrl;
    mutable std::mutex lock;
    std::condition_variable responseEvent;
    // Under lock: the reply to the last command while it is unread, an arrival or a removal the
    // worker has not heard of yet, and the stop.
    std::optional<Received> reply;
    std::optional<Event> presenceEvent;
    bool stopping = false;
};
