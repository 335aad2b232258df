#include "WindowsHid.h"

#include "HidDeviceType.h"

#include <algorithm>
#include <cerrno>
#include <cctype>

bool sameNode (const std::string& a, const std::string& b)
{
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
}

WindowsHid::WindowsHid (std::string onlyNode) : m_onlyNode (std::move (onlyNode))
{
}

WindowsHid::~WindowsHid()
{
    finalize();
}

bool WindowsHid::initialize (HidHandler* handler, int deviceType)
{
    if (m_onlyNode.empty())
    {
        if (! AnyControllerLink::take (this))
            return false;
    }

    m_phandler = handler;
    m_productId = productIdFor (deviceType);
    m_deviceList = HidDevices::controllers (m_productId);

    for (const auto& found : m_deviceList)
        m_present.insert (found.instance);

    return true;
}

void WindowsHid::finalize()
{
    m_watch.reset();
    deviceRemoval();
    m_deviceList.clear();
    m_present.clear();
    m_refused.clear();

    AnyControllerLink::release (this);
    m_phandler = nullptr;
}

bool WindowsHid::deviceMatching()
{
    if (m_node == nullptr)
        for (const auto& found : m_deviceList)
            if (checkID (found, m_deviceList.size()))
                break;

    if (! m_watch && m_productId != 0)
        m_watch.emplace (m_productId, [this] (const std::vector<Found>& present) { look (present); });

    return m_node != nullptr;
}

int WindowsHid::deviceVersion()
{
    return m_node != nullptr ? m_firmware : 0;
}

int WindowsHid::deviceInput (unsigned char* dst, unsigned int length)
{
    if (dst == nullptr || length == 0 || m_node == nullptr)
        return 0;

    return m_node->lastReport (dst, length);
}

bool WindowsHid::deviceOutput (const unsigned char* data, unsigned int length)
{
    const std::scoped_lock guard (m_nodeLock);

    if (m_node == nullptr)
    {
        errno = ENODEV;
        return false;
    }

    return m_node->write (data, length);
}

bool WindowsHid::checkID (const Found& found, std::size_t present)
{
    if (m_node != nullptr || (! m_onlyNode.empty() && ! sameNode (m_onlyNode, found.path)))
        return false;

    int error = 0;
    auto claim = HidDevices::Claim::take (found.instance, error);
    const HANDLE handle = claim != nullptr ? HidDevices::openForReports (found.path, error) : INVALID_HANDLE_VALUE;

    if (handle == INVALID_HANDLE_VALUE)
    {
        forgetRefused (found.instance);

        // One that has just gone is nothing to wait for.
        if (error != ENODEV)
        {
            const auto place = std::find_if (m_refused.begin(), m_refused.end(), [&] (const DeniedNode& denied) { return found.instance < denied.syspath; });
            m_refused.insert (place, { found.path, error, found.instance, found.usbPort, found.firmware });
        }

        return false;
    }

    m_refused.clear();
    m_claim = std::move (claim);
    m_heldInstance = found.instance;
    m_firmware = found.firmware;
    m_held = { found.path, found.usbPort, m_onlyNode.empty() ? (int) present : 1 };

    auto opened = std::make_unique<HidNode> (handle, [this] { notify (&HidHandler::inputCallBack); }, [this]
    {
        if (deviceRemoval())
            notify (&HidHandler::removalCallBack);
    });

    const std::scoped_lock guard (m_nodeLock);
    m_node = std::move (opened);
    return true;
}

bool WindowsHid::deviceRemoval()
{
    if (m_node == nullptr)
        return false;

    {
        const std::scoped_lock guard (m_nodeLock);
        m_node.reset();
    }

    m_claim.reset();
    m_heldInstance.clear();
    m_firmware = 0;
    m_held = {};
    return true;
}

void WindowsHid::look (const std::vector<Found>& present)
{
    std::set<std::string> now;

    for (const auto& found : present)
        now.insert (found.instance);

    if (m_node != nullptr && now.count (m_heldInstance) == 0 && deviceRemoval())
        notify (&HidHandler::removalCallBack);

    // The refused that have gone are forgotten; the rest, and each that has arrived, are tried.
    const auto before = firstDenied (m_refused);
    m_refused.erase (std::remove_if (m_refused.begin(), m_refused.end(), [&] (const DeniedNode& denied) { return now.count (denied.syspath) == 0; }),
                     m_refused.end());

    bool told = false;

    for (const auto& found : present)
    {
        const bool refused = std::any_of (m_refused.begin(), m_refused.end(), [&] (const DeniedNode& denied) { return denied.syspath == found.instance; });

        if (m_node == nullptr && (refused || m_present.count (found.instance) == 0))
        {
            if (checkID (found, present.size()))
            {
                notify (&HidHandler::matchingCallBack);
                told = true;
            }
        }
    }

    m_present = std::move (now);

    if (! told && ! sameRefusal (before, firstDenied (m_refused)))
        notify (&HidHandler::deniedCallBack);
}

void WindowsHid::forgetRefused (const std::string& instance)
{
    m_refused.erase (std::remove_if (m_refused.begin(), m_refused.end(), [&] (const DeniedNode& denied) { return denied.syspath == instance; }),
                     m_refused.end());
}

void WindowsHid::notify (void (HidHandler::*event)())
{
    if (m_phandler != nullptr)
        (m_phandler->*event)();
}
