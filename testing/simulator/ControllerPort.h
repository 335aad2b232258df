#pragma once

#include <functional>
#include <vector>

// What a USB device tells about itself.
struct UsbIdentity
{
    int vendorId;
    int productId;
    int release; // bcdDevice: four BCD digits, 0x0102 for firmware 1.02
};

// The release number a controller with firmware `version` (102 for 1.02, up to 999) reports.
constexpr int releaseOf (int version)
{
    return ((version / 100) << 8) | (((version / 10) % 10) << 4) | (version % 10);
}

// Where a simulated controller meets the program under test: the reports the program writes, the
// input reports it reads, and the cable. An emulated hidraw node in the test's own process
// (EmulatedController, umockdev) or a USB gadget on a real kernel (GadgetController).
class ControllerPort
{
public:
    using Report = std::vector<unsigned char>;

    // What the device does with one written report: fail the write with `writeError` (not 0), or
    // take it and queue `replies` as input reports, in order.
    struct Response
    {
        std::vector<Report> replies;
        int writeError = 0;
    };

    // Called for each report the program writes (exactly as it wrote it to hidraw: report number
    // first), while the device is plugged in, on a thread of the port's. It must not block and must
    // not call back into the port.
    using Responder = std::function<Response (const Report& written)>;

    virtual ~ControllerPort() = default;

    virtual void setResponder (Responder responder) = 0;

    // Queues an input report on the plugged-in device.
    virtual void sendInputReport (const Report& report) = 0;

    virtual bool isPlugged() const = 0;

    // The cable plugged in again, the device as it was; and pulled.
    virtual void connect() = 0;
    virtual void disconnect() = 0;

    // Whether plugging it in again now gives the node it had: the program has let go of the old one.
    virtual bool programLetGo() const = 0;

    // The firmware the device reports from its next plug on (bcdDevice), as after an update.
    virtual void setRelease (int release) = 0;

    // Forgets the reports written so far, for a run too long to keep them all.
    virtual void forgetWrittenReports() = 0;
};
