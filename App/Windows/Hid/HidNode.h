#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The held controller opened for reports: a thread of its own reads its input reports (overlapped,
// so that closing ends the read at once), each reaches the message thread, and output reports are
// written from any thread with a time-out. A read that fails means the controller has gone: Windows
// fails it the moment the device leaves, before the device list shows it.
class HidNode
{
public:
    // The size of the controller's input and output reports, without the report number (0) that
    // Windows puts first.
    static constexpr unsigned int reportSize = 64;

    // How long a write may take before it is given up: an interrupt transfer of one report takes a
    // millisecond or so on a controller that reads its reports.
    static constexpr DWORD writeTimeoutMs = 1000;

    // Takes over `handle` (opened overlapped). On the message thread, `onReport` is called after
    // each report has been read, and `onGone` once a read fails because the device has gone.
    HidNode (HANDLE handle, std::function<void()> onReport, std::function<void()> onGone);

    // Ends the reading thread and closes the device. Message thread.
    ~HidNode();

    HidNode (const HidNode&) = delete;
    HidNode& operator= (const HidNode&) = delete;

    // Copies the report last handed to `onReport` (at most `length` bytes); the count.
    int lastReport (unsigned char* dst, unsigned int length) const;

    // Sends `length` bytes (1 to 64) as one output report, padded with zeros. On failure errno says
    // why: ENODEV when the device has gone, ETIMEDOUT when it did not take the report in time.
    bool write (const unsigned char* data, unsigned int length);

private:
    using Report = std::array<unsigned char, reportSize>;

    struct Callbacks
    {
        std::function<void()> onReport, onGone;
    };

    void readReports();
    void deliverNext();

    const HANDLE handle;
    const HANDLE stopReading;
    const std::shared_ptr<Callbacks> callbacks;   // posted calls hold it weakly: none runs after this goes

    mutable std::mutex reportLock;
    std::deque<Report> arrived;   // read, not yet handed to the message thread
    Report last {};
    unsigned int lastLength = 0;

    std::mutex writeLock;         // one write at a time
    std::thread reader;
};
