#include "HidUtil.h"

#include "HidDeviceType.h"
#include "HidrawDevices.h"
#include "UeventHub.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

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
        if (! AnyControllerLink::take (this))
            return false;
    }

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
    m_pending.clear();
    m_refused.clear();

    if (m_listening)
        UeventHub::leave (this);

    m_listening = false;
    m_registered = false;
    m_udev.reset();

    AnyControllerLink::release (this);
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

    // One that udev still sets up, that this user may not open or that another program has claimed
    // waits among the pending, where the screen can name it; one that has just gone is nothing.
    auto& pending = pendingFor (device);
    const int node = pending.take (HidrawDevices::isSetUp (device));
    const std::string syspath = udev_device_get_syspath (device);

    // The layer keeps a device of its own libudev context: an event's belongs to the monitor's.
    UdevDevicePtr own { node >= 0 ? udev_device_new_from_syspath (m_udev.get(), syspath.c_str()) : nullptr };

    if (own == nullptr)
    {
        if (node >= 0)
            close (node);

        if (node >= 0 || ! pending.isWorthWaitingFor())
            dropPending (syspath);

        listRefused();
        return false;
    }

    m_pending.clear();
    m_refused.clear();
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

    // Devices that udev is still setting up are listed too: they wait among the pending until udev
    // announces them.
    m_deviceList = HidrawDevices::list (m_udev.get());
}

bool HidUtil::isHeld (udev_device* device) const
{
    return m_device != nullptr && std::strcmp (udev_device_get_syspath (m_device.get()), udev_device_get_syspath (device)) == 0;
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
    const std::string syspath = udev_device_get_syspath (device);

    // Only a device that arrives anew is taken: one that was present all along but not taken stays
    // so, even after the held controller has gone. A pending one is looked at again whatever udev
    // says of it ("add" once it has set it up, "change" once a rule is applied anew).
    if (std::strcmp (action, "remove") == 0)
    {
        if (isHeld (device) && deviceRemoval())
        {
            notify (&HidHandler::removalCallBack);
        }
        else if (findPending (syspath) != nullptr)
        {
            const auto before = firstDenied (m_refused);
            dropPending (syspath);
            listRefused();
            tellRefusal (before);
        }
    }
    else if (std::strcmp (action, "add") == 0 || findPending (syspath) != nullptr)
    {
        offer (device);
    }
}

void HidUtil::notify (void (HidHandler::*event)())
{
    if (m_phandler != nullptr)
        (m_phandler->*event)();
}

void HidUtil::offer (udev_device* device)
{
    const auto before = firstDenied (m_refused);

    if (checkID (device))
        notify (&HidHandler::matchingCallBack);
    else
        tellRefusal (before);
}

void HidUtil::retryPending (const std::string& syspath)
{
    if (UdevDevicePtr device { udev_device_new_from_syspath (m_udev.get(), syspath.c_str()) })
    {
        offer (device.get());
        return;
    }

    // Gone from the bus before udev said so.
    const auto before = firstDenied (m_refused);
    dropPending (syspath);
    listRefused();
    tellRefusal (before);
}

PendingController* HidUtil::findPending (const std::string& syspath) const
{
    const auto found = std::find_if (m_pending.begin(), m_pending.end(), [&] (const auto& entry) { return entry.first == syspath; });
    return found != m_pending.end() ? found->second.get() : nullptr;
}

PendingController& HidUtil::pendingFor (udev_device* device)
{
    const std::string syspath = udev_device_get_syspath (device);

    if (auto* known = findPending (syspath))
        return *known;

    const auto place = std::find_if (m_pending.begin(), m_pending.end(),
                                     [&] (const auto& entry) { return strverscmp (syspath.c_str(), entry.first.c_str()) < 0; });
    auto pending = std::make_unique<PendingController> (device, [this, syspath] { retryPending (syspath); });
    return *m_pending.emplace (place, syspath, std::move (pending))->second;
}

void HidUtil::dropPending (const std::string& syspath)
{
    m_pending.erase (std::remove_if (m_pending.begin(), m_pending.end(), [&] (const auto& entry) { return entry.first == syspath; }),
                     m_pending.end());
}

void HidUtil::tellRefusal (const DeniedNode& before)
{
    if (! sameRefusal (before, firstDenied (m_refused)))
        notify (&HidHandler::deniedCallBack);
}

void HidUtil::listRefused()
{
    m_refused.clear();

    for (const auto& [syspath, pending] : m_pending)
        m_refused.push_back (pending->refusal());
}
