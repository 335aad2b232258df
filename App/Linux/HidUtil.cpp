#include "HidUtil.h"

#include "HidDeviceType.h"
#include "HidrawDevices.h"
#include "UeventHub.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

std::atomic<HidUtil*> HidUtil::m_pinstance { nullptr };

namespace
{
    // The product id to look for. A device type without a controller (the update file is not valid)
    // has 0 there, and then no device is taken at all.
    int productIdFor (int deviceType)
    {
        return deviceType >= 0 && deviceType < (int) HidDeviceType.size() ? HidDeviceType[(size_t) deviceType] : 0;
    }

    // How often a controller that another program has claimed is tried again.
    constexpr long claimRetrySeconds = 1;
}

HidUtil::HidUtil (std::string onlyNode) : m_onlyNode (std::move (onlyNode))
{
}

HidUtil::~HidUtil()
{
    finalize();
}

bool HidUtil::initialize (HidHandler* handler, int deviceType)
{
    if (m_onlyNode.empty())
    {
        HidUtil* none = nullptr;

        if (! m_pinstance.compare_exchange_strong (none, this))
            return false;
    }

    m_active = true;
    m_phandler = handler;
    m_deviceType = deviceType;
    m_udev.reset (udev_new());

    if (m_udev != nullptr)
    {
        // The monitor comes first, so that a controller plugged in while the list is built is
        // announced to it rather than missed by both. Its events are acted on once the arrival
        // notification is armed, which the device link does at once (deviceMatching).
        m_listening = UeventHub::join (this, [this] (udev_device* device, const char* action)
        {
            if (m_registered)
                receiveUevent (device, action);
        });
        buildDeviceList();
    }

    return true;
}

void HidUtil::finalize()
{
    deviceRemoval();
    m_deviceList.clear();
    m_denied = {};
    followClaim();

    if (m_listening)
        UeventHub::leave (this);

    m_listening = false;
    m_registered = false;
    m_udev.reset();

    HidUtil* self = this;
    m_pinstance.compare_exchange_strong (self, nullptr);
    m_active = false;
    m_phandler = nullptr;
}

bool HidUtil::deviceMatching()
{
    if (m_device == nullptr)
        for (const auto& device : m_deviceList)
            if (checkID (device.get()))
                break;

    registerDeviceMatching();
    followClaim();
    return m_device != nullptr;
}

int HidUtil::deviceVersion()
{
    return m_device != nullptr ? HidrawDevices::firmwareVersion (m_device.get()) : 0;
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
    if (m_device != nullptr || ! HidrawDevices::isController (device, productIdFor (m_deviceType)))
        return false;

    const char* path = udev_device_get_devnode (device);

    if (path == nullptr || (! m_onlyNode.empty() && m_onlyNode != path))
        return false;

    // A node we may not open (no udev rule gives the desktop's user access) or that another program
    // has claimed is no controller to use, and is remembered so that the screen can say so; one that
    // has just gone is nothing at all.
    int error = 0;
    const int node = HidrawNode::claim (path, error);

    if (node < 0)
    {
        if (error == EACCES || error == EPERM || error == EBUSY)
            m_denied = { path, error, udev_device_get_syspath (device), HidrawDevices::usbPort (device) };

        return false;
    }

    // The layer keeps a device of its own libudev context: an event's belongs to the monitor's.
    UdevDevicePtr own { udev_device_new_from_syspath (m_udev.get(), udev_device_get_syspath (device)) };

    if (own == nullptr)
    {
        close (node);
        return false;
    }

    m_denied = {};
    m_device = std::move (own);
    m_held = { path, HidrawDevices::usbPort (device), m_onlyNode.empty() ? countControllers() : 1 };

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
    m_held = {};
    return true;
}

void HidUtil::registerDeviceMatching()
{
    m_registered = m_listening;
}

void HidUtil::buildDeviceList()
{
    // A layer pinned to one node looks at that device alone: a bench's many layers do not each go
    // through every device of the bus.
    if (! m_onlyNode.empty())
    {
        const auto name = m_onlyNode.substr (m_onlyNode.find_last_of ('/') + 1);

        if (UdevDevicePtr device { udev_device_new_from_subsystem_sysname (m_udev.get(), "hidraw", name.c_str()) })
            m_deviceList.push_back (std::move (device));

        return;
    }

    // Devices that udev is still setting up are listed too: if their node cannot be opened yet, the
    // monitor announces them again once it can.
    m_deviceList = HidrawDevices::list (m_udev.get());
}

bool HidUtil::isHeld (udev_device* device) const
{
    return m_device != nullptr && std::strcmp (udev_device_get_syspath (m_device.get()), udev_device_get_syspath (device)) == 0;
}

bool HidUtil::isDenied (udev_device* device) const
{
    return m_denied.error != 0 && m_denied.syspath == udev_device_get_syspath (device);
}

int HidUtil::countControllers() const
{
    const auto devices = HidrawDevices::list (m_udev.get());
    const int product = productIdFor (m_deviceType);
    return (int) std::count_if (devices.begin(), devices.end(),
                                [product] (const UdevDevicePtr& device) { return HidrawDevices::isController (device.get(), product); });
}

void HidUtil::receiveUevent (udev_device* device, const char* action)
{
    // Only a device that arrives anew is taken: one that was present all along but not taken stays
    // so, even after the held controller has gone.
    if (std::strcmp (action, "add") == 0)
    {
        if (checkID (device))
            notify (&HidHandler::matchingCallBack);
        else if (isDenied (device))
            notify (&HidHandler::deniedCallBack);
    }
    else if (std::strcmp (action, "remove") == 0)
    {
        if (isHeld (device) && deviceRemoval())
        {
            notify (&HidHandler::removalCallBack);
        }
        else if (isDenied (device))
        {
            m_denied = {};
            notify (&HidHandler::deniedCallBack);
        }
    }

    followClaim();
}

void HidUtil::notify (void (HidHandler::*event)())
{
    if (m_phandler != nullptr)
        (m_phandler->*event)();
}

void HidUtil::followClaim()
{
    const bool waiting = m_active && m_device == nullptr && m_denied.inUse();

    if (waiting == (m_retryTimer >= 0))
        return;

    if (! waiting)
    {
        m_retryWatch.reset();
        close (m_retryTimer);
        m_retryTimer = -1;
        return;
    }

    m_retryTimer = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);

    if (m_retryTimer < 0)
        return;

    const itimerspec everySecond { { claimRetrySeconds, 0 }, { claimRetrySeconds, 0 } };
    timerfd_settime (m_retryTimer, 0, &everySecond, nullptr);
    m_retryWatch = std::make_unique<FdWatch> (m_retryTimer, [this] { retryClaimed(); });
}

void HidUtil::retryClaimed()
{
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto read = ::read (m_retryTimer, &expirations, sizeof (expirations));

    const UdevDevicePtr device { udev_device_new_from_syspath (m_udev.get(), m_denied.syspath.c_str()) };

    if (device == nullptr)
        return;

    const auto before = m_denied;

    if (checkID (device.get()))
        notify (&HidHandler::matchingCallBack);
    else if (m_denied.error != before.error)
        notify (&HidHandler::deniedCallBack);

    followClaim();
}
