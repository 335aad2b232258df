#include "HidUtil.h"

#include "HidDeviceType.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::atomic<HidUtil*> HidUtil::m_pinstance { nullptr };

namespace
{
    // The USB device a hidraw node belongs to: it carries the ids and the release number.
    udev_device* usbDeviceOf (udev_device* hidraw)
    {
        return udev_device_get_parent_with_subsystem_devtype (hidraw, "usb", "usb_device");
    }

    // A 16-bit sysfs attribute that the kernel writes in hexadecimal ("1209", "0102"); 0 when it is
    // missing or not such a number, as for a device that is not on USB.
    int hexAttribute (udev_device* usb, const char* name)
    {
        const char* text = usb != nullptr ? udev_device_get_sysattr_value (usb, name) : nullptr;

        if (text == nullptr)
            return 0;

        char* end = nullptr;
        const long value = std::strtol (text, &end, 16);
        return end != text && *end == '\0' && value >= 0 && value <= 0xFFFF ? (int) value : 0;
    }

    // The release number holds four BCD digits: each hexadecimal digit is read as a decimal one.
    int decimalFromBcd (int release)
    {
        return release / 4096 * 1000 + release % 4096 / 256 * 100 + release % 256 / 16 * 10 + release % 16;
    }

    // The product id to look for. A device type without a controller (the update file is not valid)
    // has 0 there, and then no device is taken at all.
    int productIdFor (int deviceType)
    {
        return deviceType >= 0 && deviceType < (int) HidDeviceType.size() ? HidDeviceType[(size_t) deviceType] : 0;
    }

    // The order in which the controllers present at start are tried, standing in for a location
    // order: the hidraw device's sysfs path, which spells out where it hangs on the USB tree (bus,
    // chain of hub ports, interface), with runs of digits compared as numbers so that port 1-2 comes
    // before port 1-10. A controller keeps its place when it is plugged into the same port again,
    // which the hidraw minor number, given out in order of arrival, would not.
    bool comesFirst (const UdevDevicePtr& a, const UdevDevicePtr& b)
    {
        return strverscmp (udev_device_get_syspath (a.get()), udev_device_get_syspath (b.get())) < 0;
    }
}

HidUtil::HidUtil() = default;

HidUtil::~HidUtil()
{
    finalize();
}

bool HidUtil::initialize (HidHandler* handler, int deviceType)
{
    HidUtil* none = nullptr;

    if (! m_pinstance.compare_exchange_strong (none, this))
        return false;

    m_phandler = handler;
    m_deviceType = deviceType;
    m_udev.reset (udev_new());

    if (m_udev != nullptr)
    {
        // The monitor comes first, so that a controller plugged in while the list is built is
        // announced to it rather than missed by both.
        openMonitor();
        buildDeviceList();
    }

    return true;
}

void HidUtil::finalize()
{
    deviceRemoval();
    m_deviceList.clear();
    m_denied = {};

    if (m_registered)
    {
        juce::LinuxEventLoop::unregisterFdCallback (udev_monitor_get_fd (m_monitor.get()));
        m_registered = false;
    }

    m_monitor.reset();
    m_udev.reset();

    HidUtil* self = this;
    m_pinstance.compare_exchange_strong (self, nullptr);
    m_phandler = nullptr;
}

bool HidUtil::deviceMatching()
{
    if (m_device == nullptr)
        for (const auto& device : m_deviceList)
            if (checkID (device.get()))
                break;

    registerDeviceMatching();
    return m_device != nullptr;
}

int HidUtil::deviceVersion()
{
    return m_device != nullptr ? decimalFromBcd (hexAttribute (usbDeviceOf (m_device.get()), "bcdDevice")) : 0;
}

int HidUtil::deviceInput (unsigned char* dst, unsigned int length)
{
    if (dst == nullptr || length == 0 || m_node == nullptr)
        return 0;

    return m_node->lastReport (dst, length);
}

bool HidUtil::deviceOutput (const unsigned char* data, unsigned int length)
{
    const std::scoped_lock guard (m_nodeLock);

    if (m_node == nullptr)
    {
        errno = ENODEV;
        return false;
    }

    return m_node->write (data, length);
}

bool HidUtil::checkID (udev_device* device)
{
    if (m_device != nullptr)
        return false;

    auto* usb = usbDeviceOf (device);
    const int product = productIdFor (m_deviceType);

    if (hexAttribute (usb, "idVendor") != HidVendorId || product == 0 || hexAttribute (usb, "idProduct") != product)
        return false;

    // A node we may not open (no udev rule gives the desktop's user access) or that has just gone
    // is no controller to use; one we may not open is remembered, so that the screen can say so.
    const char* path = udev_device_get_devnode (device);

    if (path == nullptr)
        return false;

    const int node = open (path, O_RDWR | O_CLOEXEC | O_NONBLOCK);

    if (node < 0)
    {
        if (errno == EACCES || errno == EPERM)
            m_denied = { path, errno, udev_device_get_syspath (device) };

        return false;
    }

    m_denied = {};
    m_device.reset (udev_device_ref (device));

    auto opened = HidrawNode::open (node, [this] { notify (&HidHandler::inputCallBack); }, [this]
    {
        if (deviceRemoval())
            notify (&HidHandler::removalCallBack);
    });

    const std::scoped_lock guard (m_nodeLock);
    m_node = std::move (opened);
    return true;
}

bool HidUtil::deviceRemoval()
{
    if (m_device == nullptr)
        return false;

    {
        const std::scoped_lock guard (m_nodeLock);
        m_node.reset();
    }

    m_device.reset();
    return true;
}

void HidUtil::registerDeviceMatching()
{
    if (m_registered || m_monitor == nullptr)
        return;

    m_registered = true;
    juce::LinuxEventLoop::registerFdCallback (udev_monitor_get_fd (m_monitor.get()), monitorReadable);
}

void HidUtil::openMonitor()
{
    // The "udev" source announces a node only after udev's rules have given it its permissions.
    m_monitor.reset (udev_monitor_new_from_netlink (m_udev.get(), "udev"));

    if (m_monitor != nullptr
        && (udev_monitor_filter_add_match_subsystem_devtype (m_monitor.get(), "hidraw", nullptr) < 0
            || udev_monitor_enable_receiving (m_monitor.get()) < 0))
        m_monitor.reset();
}

void HidUtil::buildDeviceList()
{
    // Devices that udev is still setting up are listed too: if their node cannot be opened yet, the
    // monitor announces them again once it can.
    const UdevEnumeratePtr enumerate { udev_enumerate_new (m_udev.get()) };

    if (enumerate == nullptr || udev_enumerate_add_match_subsystem (enumerate.get(), "hidraw") < 0
        || udev_enumerate_scan_devices (enumerate.get()) < 0)
        return;

    udev_list_entry* entry = nullptr;

    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate.get()))
        if (UdevDevicePtr device { udev_device_new_from_syspath (m_udev.get(), udev_list_entry_get_name (entry)) })
            m_deviceList.push_back (std::move (device));

    std::sort (m_deviceList.begin(), m_deviceList.end(), comesFirst);
}

bool HidUtil::isHeld (udev_device* device) const
{
    return m_device != nullptr && std::strcmp (udev_device_get_syspath (m_device.get()), udev_device_get_syspath (device)) == 0;
}

bool HidUtil::isDenied (udev_device* device) const
{
    return m_denied.error != 0 && m_denied.syspath == udev_device_get_syspath (device);
}

void HidUtil::receiveUevent()
{
    const UdevDevicePtr device { udev_monitor_receive_device (m_monitor.get()) };
    const char* action = device != nullptr ? udev_device_get_action (device.get()) : nullptr;

    if (action == nullptr)
        return;

    // Only a device that arrives anew is taken: one that was present all along but not taken stays
    // so, even after the held controller has gone.
    if (std::strcmp (action, "add") == 0)
    {
        if (checkID (device.get()))
            notify (&HidHandler::matchingCallBack);
        else if (isDenied (device.get()))
            notify (&HidHandler::deniedCallBack);
    }
    else if (std::strcmp (action, "remove") == 0)
    {
        if (isHeld (device.get()) && deviceRemoval())
        {
            notify (&HidHandler::removalCallBack);
        }
        else if (isDenied (device.get()))
        {
            m_denied = {};
            notify (&HidHandler::deniedCallBack);
        }
    }
}

void HidUtil::notify (void (HidHandler::*event)())
{
    if (m_phandler != nullptr)
        (m_phandler->*event)();
}

void HidUtil::monitorReadable (int)
{
    if (auto* active = m_pinstance.load(); active != nullptr && active->m_monitor != nullptr)
        active->receiveUevent();
}
