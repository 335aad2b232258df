#include "EmulatedController.h"

#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Guards what umockdev's thread shares with the test's: each device's failure state, injection
    // end, written reports and responder. One for all devices: every handler runs on the same
    // umockdev thread anyway.
    std::mutex deviceSide;

    void require (bool condition, const std::string& what)
    {
        if (! condition)
            throw std::runtime_error ("emulated controller: " + what);
    }

    std::string hex (const char* format, int value)
    {
        char text[16];
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    // Takes ownership of a string umockdev allocated.
    std::string adopt (gchar* text)
    {
        require (text != nullptr, "a sysfs device could not be added");
        std::string result = text;
        g_free (text);
        return result;
    }
}

EmulatedController::EmulatedController (EmulatedUsb& bus, UsbIdentity id, std::string place)
    : usb (bus), identity (id), port (std::move (place)),
      node ("/dev/hidraw" + std::to_string (usb.newMinor())), handler (umockdev_ioctl_base_new())
{
    // Attached once for the device's life: umockdev does not always close the listening socket of a
    // handler that is detached.
    g_signal_connect (handler, "handle-write", G_CALLBACK (handleWrite), this);
    g_signal_connect (handler, "handle-read", G_CALLBACK (handleRead), this);
    require (umockdev_testbed_attach_ioctl (usb.testbed(), node.c_str(), handler, nullptr), "attaching to " + node + " failed");
}

EmulatedController::~EmulatedController()
{
    umockdev_testbed_detach_ioctl (usb.testbed(), node.c_str(), nullptr);
    g_object_unref (handler);

    // Taken after the handler is gone, so that what its last call wrote is seen before the members go.
    const std::scoped_lock guard (deviceSide);

    if (injection >= 0)
        close (injection);
}

void EmulatedController::plug (Access access, SetUp setUp)
{
    require (! isPlugged(), "plugged in twice");
    require (fifoInode == 0 || programHandles() == 0,
             "plugged in again while the program still holds the old node: wait for the removal first");

    // The node exists before its "add" is announced, as udev has made it by then.
    const auto fifo = usb.root() + node;
    g_mkdir_with_parents ((usb.root() + "/dev").c_str(), 0755);
    unlink (fifo.c_str());
    require (mkfifo (fifo.c_str(), 0600) == 0, "cannot create " + fifo);

    struct stat info {};

    {
        const std::scoped_lock guard (deviceSide);
        injection = open (fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        require (injection >= 0 && fcntl (injection, F_SETFL, O_NONBLOCK | O_DIRECT) == 0 && fstat (injection, &info) == 0,
                 "cannot open " + fifo + " in packet mode");
        failure = 0;
    }

    fifoDevice = info.st_dev;
    fifoInode = info.st_ino;
    setMode (access);

    auto* bed = usb.testbed();
    const auto bus = port.substr (0, port.find ('-'));
    usbPath = adopt (umockdev_testbed_add_device (
        bed, "usb", ("usb" + bus + "/" + port).c_str(), nullptr,
        "idVendor", hex ("%04x", identity.vendorId).c_str(), "idProduct", hex ("%04x", identity.productId).c_str(),
        "bcdDevice", hex ("%04x", identity.release).c_str(), nullptr,
        "DEVTYPE", "usb_device", nullptr));

    // The tree a real kernel gives it (tests/kernel/qtx44-gadget.umockdev, recorded on Debian's
    // kernel): the USB device, its interface, the HID device and, in its class folder, the hidraw node.
    interfacePath = adopt (umockdev_testbed_add_device (
        bed, "usb", (port + ":1.0").c_str(), usbPath.c_str(), "bInterfaceClass", "03", nullptr,
        "DEVTYPE", "usb_interface", nullptr));

    const auto ids = hex ("%04X", identity.vendorId) + ":" + hex ("%04X", identity.productId);
    hidPath = adopt (umockdev_testbed_add_device (
        bed, "hid", ("0003:" + ids + "." + hex ("%04X", usb.newHidInstance())).c_str(), interfacePath.c_str(), nullptr,
        "HID_ID", ("0003:" + hex ("%08X", identity.vendorId) + ":" + hex ("%08X", identity.productId)).c_str(), nullptr));

    const auto name = node.substr (5);
    // Marked before umockdev announces it.
    usb.expectSetUp (hidPath + "/hidraw/" + name, setUp == SetUp::late);
    hidrawPath = adopt (umockdev_testbed_add_device (
        bed, "hidraw", ("hidraw/" + name).c_str(), hidPath.c_str(), "dev", ("240:" + name.substr (6)).c_str(), nullptr,
        "DEVNAME", node.c_str(), nullptr));
}

void EmulatedController::finishSetUp (Access access)
{
    require (isPlugged(), "set up while not plugged in");
    setMode (access);
    usb.expectSetUp (hidrawPath, false);
    announceAgain();
}

void EmulatedController::announceAgain()
{
    require (isPlugged(), "announced while not plugged in");
    umockdev_testbed_uevent (usb.testbed(), hidrawPath.c_str(), "add");
}

void EmulatedController::changeAccess (Access access)
{
    require (isPlugged(), "access changed while not plugged in");
    setMode (access);
    umockdev_testbed_uevent (usb.testbed(), hidrawPath.c_str(), "change");
}

void EmulatedController::setRelease (int release)
{
    identity.release = release;
}

void EmulatedController::reportRelease (int release)
{
    setRelease (release);

    if (isPlugged())
        umockdev_testbed_set_attribute (usb.testbed(), usbPath.c_str(), "bcdDevice", hex ("%04x", release).c_str());
}

void EmulatedController::setMode (Access access)
{
    const auto fifo = usb.root() + node;
    require (chmod (fifo.c_str(), access == Access::denied ? 0 : 0600) == 0, "cannot set the permissions of " + fifo);
}

void EmulatedController::unplug (Unplug how)
{
    require (isPlugged(), "unplugged while not plugged in");

    {
        const std::scoped_lock guard (deviceSide);
        failure = how == Unplug::nodeEnodev ? ENODEV : EIO;

        // A one-byte packet makes the node readable; the read that follows fails.
        if (how != Unplug::udevOnly)
            require (write (injection, "", 1) == 1, "cannot wake the reader of " + node);

        // The program may keep its own end open; the byte waits there until it reads or closes.
        close (injection);
        injection = -1;
    }

    // umockdev sends no uevent when an entry goes, and needs the entry to send one.
    auto* bed = usb.testbed();

    if (how == Unplug::everywhere || how == Unplug::udevOnly)
        umockdev_testbed_uevent (bed, hidrawPath.c_str(), "remove");

    usb.expectSetUp (hidrawPath, false);

    for (auto* path : { &hidrawPath, &hidPath, &interfacePath, &usbPath })
    {
        umockdev_testbed_remove_device (bed, path->c_str());
        path->clear();
    }
}

void EmulatedController::sendInputReport (const Report& report)
{
    require (isPlugged(), "an unplugged device cannot send");
    const std::scoped_lock guard (deviceSide);
    require (write (injection, report.data(), report.size()) == (ssize_t) report.size(), "cannot queue an input report");
}

std::vector<EmulatedController::Report> EmulatedController::writtenReports() const
{
    const std::scoped_lock guard (deviceSide);
    return written;
}

void EmulatedController::forgetWrittenReports()
{
    const std::scoped_lock guard (deviceSide);
    written.clear();
}

void EmulatedController::setResponder (Responder newResponder)
{
    const std::scoped_lock guard (deviceSide);
    responder = std::move (newResponder);
}

int EmulatedController::programHandles() const
{
    require (fifoInode != 0, "never plugged in");
    int ownEnd;

    {
        const std::scoped_lock guard (deviceSide);
        ownEnd = injection;
    }

    int handles = 0;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        struct stat info {};

        if (std::stoi (entry.path().filename()) != ownEnd && stat (entry.path().c_str(), &info) == 0
            && info.st_dev == fifoDevice && info.st_ino == fifoInode)
            ++handles;
    }

    return handles;
}

int EmulatedController::handleWrite (UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data)
{
    auto& device = *static_cast<EmulatedController*> (data);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg (client);
    const Report report (argument->data, argument->data + argument->data_len);
    Responder respond;

    {
        const std::scoped_lock guard (deviceSide);

        if (device.failure != 0)
        {
            umockdev_ioctl_client_complete (client, -1, ENODEV);
            return TRUE;
        }

        device.written.push_back (report);
        respond = device.responder;
    }

    const auto response = respond ? respond (report) : Response();

    if (response.writeError != 0)
    {
        umockdev_ioctl_client_complete (client, -1, response.writeError);
        return TRUE;
    }

    // The replies are queued before the write returns, as from a controller that answers at once.
    for (const auto& reply : response.replies)
    {
        const std::scoped_lock guard (deviceSide);

        if (device.injection >= 0 && write (device.injection, reply.data(), reply.size()) != (ssize_t) reply.size())
            std::perror ("emulated controller: queueing a reply");
    }

    umockdev_ioctl_client_complete (client, argument->data_len, 0);
    return TRUE;
}

int EmulatedController::handleRead (UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data)
{
    int readFailure;

    {
        const std::scoped_lock guard (deviceSide);
        readFailure = static_cast<EmulatedController*> (data)->failure;
    }

    // While plugged, the real read() of the FIFO hands over one report.
    if (readFailure == 0)
        return FALSE;

    umockdev_ioctl_client_complete (client, -1, readFailure);
    return TRUE;
}
