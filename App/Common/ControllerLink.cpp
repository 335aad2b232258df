#include "ControllerLink.h"

#include "UpdateReports.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

ControllerLink::ControllerLink (HidCtrl& ctrl) : hidCtrl (ctrl)
{
}

void ControllerLink::clearResponse()
{
    std::fill (std::begin (response), std::end (response), (unsigned char) 0);
    responseHeld = false;
}

void ControllerLink::reset()
{
    const std::lock_guard<std::mutex> guard (lock);
    clearResponse();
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

        if (responseHeld)
            return;

        std::copy_n (data, std::min (length, (int) sizeof (response)), response);
        responseHeld = true;
    }

    responseEvent.notify_all();
}

void ControllerLink::presenceChanged (Event event)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        clearResponse();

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
        clearResponse();
        stopping = true;
    }

    responseEvent.notify_all();
}

int ControllerLink::send (const unsigned char* report)
{
    {
        // A report that came before this command is not its reply.
        const std::lock_guard<std::mutex> guard (lock);
        clearResponse();
    }

    errno = 0;

    if (hidCtrl.setData (report, UpdateReports::reportSize))
        return 0;

    return errno != 0 ? errno : EIO;
}

TransferLink::Received ControllerLink::await (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    responseEvent.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                            [this] { return stopping || presenceEvent.has_value() || responseHeld; });

    if (stopping)
        return { Event::stopped };

    if (presenceEvent.has_value())
    {
        const auto event = *presenceEvent;
        presenceEvent.reset();
        return { event };
    }

    if (responseHeld)
    {
        responseHeld = false;
        return { Event::reply, response[0], response[1] };
    }

    return { Event::timedOut };
}

bool ControllerLink::pause (int ms)
{
    std::unique_lock<std::mutex> guard (lock);
    return ! responseEvent.wait_for (guard, std::chrono::milliseconds (ms), [this] { return stopping; });
}

bool ControllerLink::stopRequested() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return stopping;
}
