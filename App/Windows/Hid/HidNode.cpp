#include "HidNode.h"

#include "HidDevices.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
    // One overlapped transfer and the event that tells of its end.
    struct Transfer
    {
        Transfer() { overlapped.hEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr); }
        ~Transfer()
        {
            if (overlapped.hEvent != nullptr)
                CloseHandle (overlapped.hEvent);
        }

        Transfer (const Transfer&) = delete;
        Transfer& operator= (const Transfer&) = delete;

        OVERLAPPED overlapped {};
    };
}

HidNode::HidNode (HANDLE device, std::function<void()> onReport, std::function<void()> onGone)
    : handle (device), stopReading (CreateEventW (nullptr, TRUE, FALSE, nullptr)),
      callbacks (std::make_shared<Callbacks> (Callbacks { std::move (onReport), std::move (onGone) }))
{
    reader = std::thread ([this] { readReports(); });
}

HidNode::~HidNode()
{
    SetEvent (stopReading);
    reader.join();
    CloseHandle (handle);
    CloseHandle (stopReading);
}

int HidNode::lastReport (unsigned char* dst, unsigned int length) const
{
    const std::scoped_lock guard (reportLock);
    const auto count = std::min (length, lastLength);
    std::memcpy (dst, last.data(), count);
    return (int) count;
}

bool HidNode::write (const unsigned char* data, unsigned int length)
{
    if (data == nullptr || length == 0 || length > reportSize)
    {
        errno = EINVAL;
        return false;
    }

    const std::scoped_lock guard (writeLock);
    std::array<unsigned char, reportSize + 1> report {};
    std::memcpy (report.data() + 1, data, length);
    Transfer transfer;
    DWORD written = 0;

    if (transfer.overlapped.hEvent == nullptr)
    {
        errno = EIO;
        return false;
    }

    if (! WriteFile (handle, report.data(), (DWORD) report.size(), nullptr, &transfer.overlapped) && GetLastError() != ERROR_IO_PENDING)
    {
        errno = HidDevices::errnoFor (GetLastError());
        return false;
    }

    if (WaitForSingleObject (transfer.overlapped.hEvent, writeTimeoutMs) != WAIT_OBJECT_0)
    {
        // The transfer must have ended before its buffer goes.
        CancelIoEx (handle, &transfer.overlapped);
        GetOverlappedResult (handle, &transfer.overlapped, &written, TRUE);
        errno = ETIMEDOUT;
        return false;
    }

    if (! GetOverlappedResult (handle, &transfer.overlapped, &written, FALSE))
    {
        errno = HidDevices::errnoFor (GetLastError());
        return false;
    }

    return true;
}

void HidNode::readReports()
{
    Transfer transfer;
    std::array<unsigned char, reportSize + 1> report {};
    const std::weak_ptr<Callbacks> told = callbacks;

    for (;;)
    {
        ResetEvent (transfer.overlapped.hEvent);
        DWORD got = 0;

        if (transfer.overlapped.hEvent == nullptr
            || (! ReadFile (handle, report.data(), (DWORD) report.size(), nullptr, &transfer.overlapped) && GetLastError() != ERROR_IO_PENDING))
            break;

        const HANDLE waited[] { transfer.overlapped.hEvent, stopReading };

        if (WaitForMultipleObjects (2, waited, FALSE, INFINITE) != WAIT_OBJECT_0)
        {
            CancelIoEx (handle, &transfer.overlapped);
            GetOverlappedResult (handle, &transfer.overlapped, &got, TRUE);
            return;
        }

        if (! GetOverlappedResult (handle, &transfer.overlapped, &got, FALSE))
            break;

        // The report number comes first; a report of no data is nothing to tell of.
        if (got <= 1)
            continue;

        {
            const std::scoped_lock guard (reportLock);
            Report received {};
            std::memcpy (received.data(), report.data() + 1, std::min<DWORD> (got - 1, reportSize));
            arrived.push_back (received);
        }

        juce::MessageManager::callAsync ([this, told]
        {
            if (const auto held = told.lock())
            {
                deliverNext();
                held->onReport();
            }
        });
    }

    // Unless it is being closed, the device has gone.
    if (WaitForSingleObject (stopReading, 0) != WAIT_OBJECT_0)
        juce::MessageManager::callAsync ([told]
        {
            if (const auto held = told.lock())
                held->onGone();
        });
}

void HidNode::deliverNext()
{
    const std::scoped_lock guard (reportLock);

    if (arrived.empty())
        return;

    last = arrived.front();
    lastLength = reportSize;
    arrived.pop_front();
}
