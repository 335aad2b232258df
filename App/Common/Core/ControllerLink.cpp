#include "ControllerLink.h"

#include "UpdateReports.h"

#include <cerrno>
#include <chrono>

ControllerLink::ControllerLink (HidCtrl& ctrl) : hidCtrl (ctrl)
{
}

void ControllerLink::reset()
{
    const std::lock_guard<std::mutex> guard (lock);
    reply.reset();
    presenceEvent.reset();
    stopping = false;
}

void ControllerLink::reportReceived (const unsigned char* data, int length)
{
    // A report without a code and a percentage answers nothing.
    if (data == nullptr || length < 2)
        return;

    {
        // One that follows the reply before the worker has read it is not taken for the reply to
        // the next command.
        const std::lock_guard<std::mutex> guard (lock);

        if (reply.has_value())
            return;

        reply = Received { Event::reply, data[0], data[1] };
    }

    responseEvent.notify_all();
}

void ControllerLink::presenceChanged (Event event)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        reply.reset();

        // Of a removal and an arrival that both come before the worker looks, the removal is what
        // happened to the update.
        if (! presenceEvent.has_value())
            presenceEvent = event;
    }

    responseEvent.notify_all();
}

void ControllerLink::stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        reply.reset();
        stopping = true;
    }

    responseEvent.notify_all();
}

int ControllerLink::send (const unsigned char* report)
{
    {
        // A report that came before this command is not its reply.
        const std::lock_guard<std::mutex> guard (lock);
        reply.reset();
    }

    errno = 0;

    if (hidCtrl.setData (report, UpdateReports::reportSize))
        return 0;

    return errno != 0 ? errno : EIO;
}

TransferLink::Received ControllerLink::await (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);

    // A wait of no time looks without sleeping: the kernel would hold even an expired time-out for
    // its timer slack.
    if (timeoutMs > 0)
        responseEvent.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                [this] { return stopping || presenceEvent.has_value() || reply.has_value(); });

    if (stopping)
        return { Event::stopped };

    if (presenceEvent.has_value())
    {
        const auto event = *presenceEvent;
        presenceEvent.reset();
        return { event };
    }

    if (reply.has_value())
    {
        const auto received = *reply;
        reply.reset();
        return received;
    }

    return { Event::timedOut };
}

bool ControllerLink::pause (int ms)
{
    std::unique_lock<std::mutex> guard (lock);
    return ms > 0 ? ! responseEvent.wait_for (guard, std::chrono::milliseconds (ms), [this] { return stopping; }) : ! stopping;
}

bool ControllerLink::stopRequested() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return stopping;
}

std::chrono::steady_clock::time_point ControllerLink::now() const
{
    return std::chrono::steady_clock::now();
}
