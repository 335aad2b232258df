#pragma once

#include "FdWatch.h"
#include "HidBus.h"

#include <array>
#include <functional>
#include <memory>

// One open hidraw node of the controller: its input reports are read on the message thread when
// the message loop finds it readable, its output reports are written from any thread, and it is
// closed the moment it goes (the kernel has few hidraw minors, and a node of a vanished device
// holds one). The owner keeps writes and the node's end apart.
class HidrawNode : public HidBus::Reports
{
public:
    // The size of the controller's input and output reports.
    static constexpr unsigned int reportSize = 64;

    // Takes over the open node `fd`. On the message thread, `onReport` is called after each
    // report has been read, and `onGone` once a read fails because the device has gone (hidraw
    // then fails with EIO or ENODEV, often before udev announces the removal).
    static std::unique_ptr<HidrawNode> open (int fd, std::function<void()> onReport, std::function<void()> onGone);

    // Opens the node at `path` for reports and claims it: one updater drives a controller at a time,
    // whichever program it is. The claim is an advisory lock that every face of this program asks
    // for, held until the descriptor is closed (also when the process ends in any way). The open
    // descriptor, or -1 with `error` set: EACCES or EPERM when this user may not open the node,
    // EBUSY when another program holds the claim, or why else it failed.
    static int claim (const char* path, int& error);

    // The two steps of a claim. Opens the node for reports: the descriptor, or -1 with `error`.
    static int openUnclaimed (const char* path, int& error);

    // Claims the open node `fd`: false with `error` EBUSY when another program holds the claim.
    static bool lock (int fd, int& error);

    // Whether another program holds the claim on the node at `path`, seen from the kernel's list of
    // locks without taking the claim even for a moment.
    static bool isClaimed (const char* path);

    ~HidrawNode() override;

    HidrawNode (const HidrawNode&) = delete;
    HidrawNode& operator= (const HidrawNode&) = delete;

    // Sends `length` bytes (1 to 64, zero-padded to a whole report) as one unnumbered output
    // report. On failure errno tells why: EIO for a report cut short.
    bool write (const unsigned char* data, unsigned int length) override;

    // Copies the last report read (at most `length` bytes); the count.
    int lastReport (unsigned char* dst, unsigned int length) const override;

private:
    HidrawNode (int fd, std::function<void()> onReport, std::function<void()> onGone);

    void receive();

    const int fd;
    const std::function<void()> onReport, onGone;
    std::array<unsigned char, reportSize> report {};
    int reportLength = 0;
    // Goes before the node is closed.
    std::unique_ptr<FdWatch> readable;
};
