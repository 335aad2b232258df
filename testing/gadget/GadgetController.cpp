/*
 * Builds a USB HID gadget in configfs, binds it to one dummy_hcd controller and plays the device's
 * side of the report traffic. The constructor lays out the folders and attributes, and the
 * destructor removes them in the opposite direction. Between the two, plugging in opens the
 * gadget's character device and starts a thread that hands output reports to the responder and
 * writes back its replies. One mutex covers the responder, the descriptors and writes of input
 * reports; unplugging ends the thread before it closes anything.
 */
#include "GadgetController.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr std::size_t reportSize = 64;

    // A vendor-defined page, one collection with 64-byte input and output reports, no report ids:
    // the controller's reports as the updater sends and reads them.
    const std::array<unsigned char, 25> reportDescriptor {
        0x06, 0x00, 0xFF,   // usage page 0xFF00
        0x09, 0x01,         // usage 1
        0xA1, 0x01,         // collection (application)
        0x15, 0x00,         // logical minimum 0
        0x26, 0xFF, 0x00,   // logical maximum 255
        0x75, 0x08,         // report size 8
        0x95, 0x40,         // report count 64
        0x09, 0x01, 0x81, 0x02,   // usage 1, input (data, variable, absolute)
        0x09, 0x01, 0x91, 0x02,   // usage 1, output (data, variable, absolute)
        0xC0,               // end collection
    };

    // How long the host may take to make the gadget's node, and to read an input report.
    constexpr auto nodeLimit = std::chrono::seconds (10);
    constexpr int readLimitMs = 5000;

    // Reads errno at the moment of the call, so nothing that may change errno can stand between
    // the failed system call and this.
    void require (bool condition, const std::string& what)
    {
        if (! condition)
            throw std::runtime_error ("gadget controller: " + what + ": " + std::strerror (errno));
    }

    std::string hex4 (int value)
    {
        // Six characters and the terminator fit, since the mask keeps four hex digits: 18 gives
        // "0x0012".
        char text[8];
        std::snprintf (text, sizeof (text), "0x%04x", value & 0xFFFF);
        return text;
    }

    std::string readText (const std::string& file)
    {
        char text[64] {};
        const int fd = ::open (file.c_str(), O_RDONLY | O_CLOEXEC);
        const auto count = fd >= 0 ? ::read (fd, text, sizeof (text) - 1) : -1;
        if (fd >= 0)
            ::close (fd);
        // A file that cannot be opened or read gives the same empty string as an empty one; longer
        // text is cut at 63 bytes.
        return count > 0 ? std::string (text, (std::size_t) count) : std::string();
    }
}

GadgetController::GadgetController (int usbBus, UsbIdentity identity)
    : bus (usbBus), gadget ("/sys/kernel/config/usb_gadget/qtx" + std::to_string (usbBus))
{
    function = gadget + "/functions/hid.usb0";
    // Making a folder in configfs makes the kernel fill it with its attribute files, so each mkdir
    // comes before the writes into that folder. A folder left from an earlier run makes this one
    // fail.
    require (mkdir (gadget.c_str(), 0755) == 0, "cannot make " + gadget);
    write ("idVendor", hex4 (identity.vendorId));
    write ("idProduct", hex4 (identity.productId));
    write ("bcdDevice", hex4 (identity.release));
    write ("bcdUSB", "0x0200");
    require (mkdir ((gadget + "/strings/0x409").c_str(), 0755) == 0, "cannot make its strings");
    write ("strings/0x409/manufacturer", "QTX");
    write ("strings/0x409/product", "QTX-44");
    write ("strings/0x409/serialnumber", "QTX44-" + std::to_string (usbBus));
    require (mkdir ((gadget + "/configs/c.1").c_str(), 0755) == 0, "cannot make its configuration");
    write ("configs/c.1/MaxPower", "100");
    require (mkdir (function.c_str(), 0755) == 0, "cannot make its HID function");
    write ("functions/hid.usb0/protocol", "0");
    write ("functions/hid.usb0/subclass", "0");
    write ("functions/hid.usb0/report_length", std::to_string (reportSize));
    // Built from iterators because the descriptor holds zero bytes: taken as a C string it would
    // end after its first byte, not its 25th.
    write ("functions/hid.usb0/report_desc", std::string (reportDescriptor.begin(), reportDescriptor.end()));
    // The link comes last, as usb_f_hid refuses changes to a function's attributes once it is in a
    // configuration.
    require (symlink (function.c_str(), (gadget + "/configs/c.1/hid.usb0").c_str()) == 0, "cannot put its function in its configuration");
}

GadgetController::~GadgetController()
{
    unplug();
    // configfs removes a folder only when nothing links to it or lives in it: the link goes first,
    // then the inner folders, and the empty suffix last names the gadget itself.
    unlink ((gadget + "/configs/c.1/hid.usb0").c_str());
    for (const auto* folder : { "/configs/c.1", "/functions/hid.usb0", "/strings/0x409", "" })
        rmdir ((gadget + folder).c_str());
}

void GadgetController::write (const std::string& file, const std::string& text) const
{
    const auto path = gadget + "/" + file;
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    require (fd >= 0, "cannot open " + path);
    const auto written = ::write (fd, text.data(), text.size());
    // Closing may change errno, which the check below reports, so the write's own value is kept
    // across it.
    const int error = errno;
    ::close (fd);
    errno = error;
    require (written == (ssize_t) text.size(), "cannot write " + path);
}

void GadgetController::plug()
{
    if (isPlugged())
        throw std::runtime_error ("gadget controller: plugged in twice");

    write ("UDC", "dummy_udc." + std::to_string (bus) + "\n");

    // The gadget's side is the HID function's character device, which exists once it is bound.
    const auto numbers = readText (function + "/dev");
    // The text is "major:minor", so "237:0" leaves "0" and the path becomes /dev/hidg0.
    const auto minor = numbers.substr (numbers.find (':') + 1);
    const auto path = "/dev/hidg" + std::to_string (std::stoi (minor));
    const auto deadline = std::chrono::steady_clock::now() + nodeLimit;
    int opened;

    // The node can appear a little after binding, hence the retries. Opening it non-blocking lets
    // sendLocked bound its wait with poll instead of hanging in write.
    while ((opened = ::open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    require (opened >= 0, "cannot open " + path);
    // Locked only after the wait, so isPlugged never blocks for it. Both descriptors are set
    // before the thread starts, because answer reads them without the lock.
    const std::scoped_lock guard (lock);
    node = opened;
    stopping = eventfd (0, EFD_CLOEXEC);
    require (stopping >= 0, "cannot make an eventfd");
    answering = std::thread ([this] { answer(); });
}

void GadgetController::unplug()
{
    if (! isPlugged())
        return;

    const std::uint64_t one = 1;
    [[maybe_unused]] const auto told = ::write (stopping, &one, sizeof (one));
    // Joined without holding the lock: the thread may need it to finish its replies, and would
    // otherwise never end.
    answering.join();

    {
        const std::scoped_lock guard (lock);
        ::close (node);
        ::close (stopping);
        node = stopping = -1;
    }

    write ("UDC", "\n");
}

void GadgetController::setRelease (int release)
{
    write ("bcdDevice", hex4 (release));
}

std::string GadgetController::usbPort() const
{
    return std::to_string (bus + 1) + "-1";
}

std::string GadgetController::hidrawNode() const
{
    // /sys/class/hidraw/hidraw0 -> ../../devices/platform/dummy_hcd.0/usb1/1-1/1-1:1.0/0003:1209:000D.0001/hidraw/hidraw0
    const auto place = "/usb" + std::to_string (bus + 1) + "/" + usbPort() + "/";
    // For bus 0 the text sought is "/usb1/1-1/"; its slashes keep usb10 or port 1-10 from
    // matching.
    std::string found;
    DIR* folder = opendir ("/sys/class/hidraw");

    for (dirent* entry; folder != nullptr && (entry = readdir (folder)) != nullptr;)
    {
        char target[512] {};
        const auto link = std::string ("/sys/class/hidraw/") + entry->d_name;

        // readlink adds no terminator, so the zeroed buffer's last byte is left alone. Entries
        // that are not links, such as "." and "..", fail here and are passed over.
        if (readlink (link.c_str(), target, sizeof (target) - 1) > 0 && std::string (target).find (place) != std::string::npos)
            found = std::string ("/dev/") + entry->d_name;
    }

    if (folder != nullptr)
        closedir (folder);

    return found;
}

void GadgetController::setResponder (Responder newResponder)
{
    const std::scoped_lock guard (lock);
    responder = std::move (newResponder);
}

void GadgetController::sendInputReport (const Report& report)
{
    const std::scoped_lock guard (lock);
    sendLocked (report);
}

bool GadgetController::isPlugged() const
{
    const std::scoped_lock guard (lock);
    return node >= 0;
}

// The caller holds the lock, which is not recursive. While unplugged this does nothing.
void GadgetController::sendLocked (const Report& report)
{
    if (node < 0)
        return;

    // One write is one input report, sent when the host polls for it; the next waits for that.
    Report whole (reportSize, 0);
    // A report of 10 bytes goes out with 54 zeros after it, and one of 70 loses its last 6.
    std::copy_n (report.begin(), std::min (report.size(), reportSize), whole.begin());
    pollfd writable { node, POLLOUT, 0 };

    while (::write (node, whole.data(), whole.size()) < 0)
        if (errno != EAGAIN || poll (&writable, 1, readLimitMs) <= 0)
        {
            std::perror ("gadget controller: an input report was not read");
            return;
        }
}

void GadgetController::answer()
{
    // These copies stay valid for the thread's whole life, since unplug closes the descriptors
    // only after joining it.
    pollfd watched[2] { { node, POLLIN, 0 }, { stopping, POLLIN, 0 } };

    for (;;)
    {
        if (poll (watched, 2, -1) < 0 && errno != EINTR)
            return;

        // Looked at before the node, so a request to stop wins over a report that is also waiting.
        if (watched[1].revents != 0)
            return;

        if (watched[0].revents == 0)
            continue;

        // The output report as the program wrote it to hidraw: the report number, 0, comes first.
        Report written (reportSize + 1, 0);
        // Read from the second byte on, leaving the zero in front: 64 bytes read become a report
        // of 65.
        const auto count = ::read (node, written.data() + 1, reportSize);

        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;

        // A gadget the host has let go of says so until it is unbound: nothing more to answer.
        if (count <= 0)
        {
            // Waits for unplug's signal alone; polling the node again would return at once and
            // spin.
            poll (&watched[1], 1, -1);
            return;
        }

        written.resize ((std::size_t) count + 1);
        Responder respond;

        {
            // The responder is copied under the lock but called without it, so it may itself call
            // setResponder or sendInputReport without a deadlock. It must not call unplug, which
            // would join the thread it runs on.
            const std::scoped_lock guard (lock);
            respond = responder;
        }

        const auto response = respond ? respond (written) : Response();
        const std::scoped_lock guard (lock);

        // One hold of the lock covers all the replies, so no report from sendInputReport lands
        // between them.
        for (const auto& reply : response.replies)
            sendLocked (reply);
    }
}
