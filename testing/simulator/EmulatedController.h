#pragma once

#include "ControllerPort.h"
#include "EmulatedUsb.h"

#include <functional>
#include <sys/types.h>
#include <string>
#include <vector>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// One USB HID device on an EmulatedUsb, as the program sees it through libudev and hidraw, in the tree
// a real kernel gives it: a usb_device with the identity, its usb_interface, a hid device below that
// and a hidraw node below that. The node is
// a FIFO in packet mode, so that, as with hidraw, one read() returns one whole report and poll()
// wakes only while a report waits. The device keeps its hidraw minor across plugs, as the kernel
// gives a freed minor out again; each plug makes a new FIFO there.
//
// The device can be plugged, unplugged and plugged again, records every report the program writes,
// and can be given input reports to send. A responder, called for every written report, may answer
// with input reports: the base for a simulator of the controller's update protocol.
class EmulatedController : public ControllerPort
{
public:

    enum class Access
    {
        granted, // the node can be opened, as after the project's udev rule
        denied   // the node's mode is 0: only a process that overrides file permissions can open it
    };

    // Whether udev has finished with the device when it appears.
    enum class SetUp
    {
        done,   // its rules have run: the device is in udev's records and its node has its permissions
        late    // its rules are still running: finishSetUp() ends them
    };

    // How the program can learn of an unplug. The node fails from then on in every case: reads with
    // EIO (ENODEV for nodeEnodev), writes with ENODEV.
    enum class Unplug
    {
        everywhere, // the open node wakes its reader, then udev announces "remove"
        udevOnly,   // only udev announces "remove"; the open node stays silent
        nodeEio,    // no uevent: the open node wakes its reader, whose read fails with EIO
        nodeEnodev  // no uevent: as nodeEio, but with ENODEV
    };

    // `port` is the device's place on the bus ("1-2": bus 1, port 2), which decides its sysfs path.
    EmulatedController (EmulatedUsb& usb, UsbIdentity identity, std::string port);
    ~EmulatedController() override;

    EmulatedController (const EmulatedController&) = delete;
    EmulatedController& operator= (const EmulatedController&) = delete;

    // Creates the node and the sysfs entries; the hidraw entry comes last and announces "add".
    // The program must have let go of the previous plug's node by then. With SetUp::late that
    // "add" is umockdev's own, sent before udev would have sent one: a program must not take the
    // device on it, nor on finding it listed, until finishSetUp().
    void plug (Access access = Access::granted, SetUp setUp = SetUp::done);

    // udev's rules end: the node gets `access`, the device enters udev's records and udev announces
    // "add", as it does once it has finished with a new device.
    void finishSetUp (Access access = Access::granted);

    // udev's coldplug: "add" announced again for the plugged device, as `udevadm trigger` does.
    void announceAgain();

    // The node's permissions change, as when a udev rule is installed and applied again ("change").
    void changeAccess (Access access);

    // The firmware the device reports from its next plug on (bcdDevice), as after an update.
    void setRelease (int release) override;

    // The same, and at once on the plug it is in: what a program that reads the version again
    // finds after another updater has given the controller new firmware.
    void reportRelease (int release);

    // Makes the node fail and removes the sysfs entries, announcing it as `how` says.
    void unplug (Unplug how = Unplug::everywhere);

    bool isPlugged() const override { return ! hidrawPath.empty(); }

    // Queues an input report on the plugged node.
    void sendInputReport (const Report& report) override;

    void connect() override { plug(); }
    void disconnect() override { unplug(); }
    bool programLetGo() const override { return programHandles() == 0; }

    // Every report the program has written to any plug of this device, in order, failed writes
    // included.
    std::vector<Report> writtenReports() const;

    void forgetWrittenReports() override;

    // Its responder is called on umockdev's thread.
    void setResponder (Responder responder) override;

    // How many handles the program (not this emulation) has open on the node of the last plug.
    int programHandles() const;

private:
    static int handleWrite (UMockdevIoctlBase*, UMockdevIoctlClient* client, void* controller);
    static int handleRead (UMockdevIoctlBase*, UMockdevIoctlClient* client, void* controller);

    void setMode (Access access);

    EmulatedUsb& usb;
    UsbIdentity identity;
    const std::string port;
    const std::string node; // "/dev/hidraw3"
    UMockdevIoctlBase* handler;
    std::string usbPath, interfacePath, hidPath, hidrawPath; // empty while unplugged
    dev_t fifoDevice = 0;
    ino_t fifoInode = 0;

    // Shared with umockdev's thread, under the lock in the source:
    int injection = -1; // this side of the FIFO: what is written here, the program reads
    int failure = EIO;  // 0 while plugged; else the errno that reads fail with
    std::vector<Report> written;
    Responder responder;
};
