#pragma once

#include "ControllerPort.h"

#include <mutex>
#include <string>
#include <thread>

// A QTX-44 on a real kernel: a USB HID gadget made in configfs (usb_f_hid), with the controller's
// ids and release number and 64-byte input and output reports without report ids, plugged into one
// bus of dummy_hcd by binding its UDC. The program under test meets the kernel's own hidraw node,
// through usbhid; this side reads each output report from the gadget's /dev/hidgN on a thread of its
// own and writes input reports there.
//
// Needs root, configfs mounted at /sys/kernel/config and the modules libcomposite, usb_f_hid and
// dummy_hcd loaded: the guest of the real-kernel bed (tests/kernel/bed.sh) has all of that.
class GadgetController : public ControllerPort
{
public:
    // A controller for bus `bus` (0 for dummy_udc.0, which the host sees as USB bus 1, port 1-1).
    // Made unplugged.
    GadgetController (int bus, UsbIdentity identity);

    // Unplugged and taken apart.
    ~GadgetController() override;

    GadgetController (const GadgetController&) = delete;
    GadgetController& operator= (const GadgetController&) = delete;

    // Binds and unbinds the UDC: the host's USB stack sees the device arrive and leave.
    void plug();
    void unplug();

    // The release number it reports from its next plug on (bcdDevice), as after an update.
    void setRelease (int release) override;

    // Its USB port as the host names it ("1-1"), and its hidraw node there once the host has made
    // it ("/dev/hidraw0"); empty while there is none.
    std::string usbPort() const;
    std::string hidrawNode() const;

    void setResponder (Responder responder) override;
    void sendInputReport (const Report& report) override;
    bool isPlugged() const override;
    void connect() override { plug(); }
    void disconnect() override { unplug(); }
    // The kernel gives a new plug a node of its own whatever the program still holds.
    bool programLetGo() const override { return true; }
    void forgetWrittenReports() override {}

private:
    void write (const std::string& file, const std::string& text) const;
    void answer();
    void sendLocked (const Report& report);

    const int bus;
    const std::string gadget;   // its folder in configfs
    std::string function;       // its HID function's folder

    mutable std::mutex lock;    // the responder, the gadget's node and the plug
    Responder responder;
    int node = -1;              // /dev/hidgN, open while plugged in
    int stopping = -1;          // an eventfd that ends the answering thread
    std::thread answering;
};
