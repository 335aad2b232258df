/*
 * Wraps a platform layer made anew at each start, and stands between it and one handler. Events
 * from the layer refresh the cached state, version and last report first, then go on to the
 * handler, which can therefore read the new values from inside its callback. Sends go the other
 * way, through setData, which shares a lock with the state changes. The getters need no running
 * layer: without one they give absent, zero or empty values.
 */
#include "HidCtrl.h"

#include <algorithm>
#include <cerrno>

HidCtrl::HidCtrl (AccessFactory makeAccess) : m_makeAccess (std::move (makeAccess))
{
}

HidCtrl::~HidCtrl()
{
    finalize();
}

bool HidCtrl::initialize (HidHandler* handler, int deviceType)
{
    m_phandler = handler;

    {
        const std::scoped_lock guard (m_lock);
        m_putil = m_makeAccess != nullptr ? m_makeAccess() : nullptr;
        m_state = HID_STATE_ABSENT;
    }

    m_version = 0;
    m_data.fill (0);
    m_length = 0;

    if (m_putil == nullptr || ! m_putil->initialize (this, deviceType))
    {
        finalize();
        return false;
    }

    // A controller found here is recorded without a call to the handler, so the caller learns of
    // it from getState after initialize returns.
    if (deviceMatching())
    {
        setState (HID_STATE_PRESENT);
        m_version = deviceVersion();
        m_length = deviceInput (m_data.data(), (unsigned int) m_data.size());
    }

    return true;
}

void HidCtrl::finalize()
{
    // Cleared first, so that an event raised while the layer shuts down reaches no handler.
    m_phandler = nullptr;

    std::unique_ptr<HidAccess> util;

    {
        // Without a platform layer there is nothing to send to: setData must see the controller absent.
        const std::scoped_lock guard (m_lock);
        util = std::move (m_putil);
        m_state = HID_STATE_ABSENT;
    }

    // Runs outside the lock: m_lock is not recursive, and a removal reported from in here would
    // take it again in setState.
    if (util != nullptr)
        util->finalize();
}

int HidCtrl::getState() const
{
    return m_state;
}

int HidCtrl::getVersion() const
{
    return m_version;
}

const unsigned char* HidCtrl::getData() const
{
    return m_data.data();
}

int HidCtrl::getLength() const
{
    return m_length;
}

bool HidCtrl::setData (const unsigned char* data, unsigned int length)
{
    // Covers the check and the send together, so the controller cannot become absent between them.
    const std::scoped_lock guard (m_lock);

    if (m_state == HID_STATE_ABSENT)
    {
        errno = ENODEV;
        return false;
    }

    m_state = HID_STATE_WRITTEN;
    return deviceOutput (data, length);
}

DeniedNode HidCtrl::getDenied() const
{
    return firstDenied (getRefused());
}

const std::vector<DeniedNode>& HidCtrl::getRefused() const
{
    static const std::vector<DeniedNode> none;
    return m_putil != nullptr ? m_putil->deviceRefused() : none;
}

const HeldController& HidCtrl::getHeld() const
{
    static const HeldController none;
    return m_putil != nullptr ? m_putil->deviceHeld() : none;
}

void HidCtrl::removalCallBack()
{
    // Waits for a send in progress; later ones then fail with ENODEV.
    setState (HID_STATE_ABSENT);
    m_version = 0;
    m_data.fill (0);
    m_length = 0;

    if (m_phandler != nullptr)
        m_phandler->removalCallBack();
}

void HidCtrl::matchingCallBack()
{
    setState (HID_STATE_PRESENT);
    m_version = deviceVersion();
    m_length = deviceInput (m_data.data(), (unsigned int) m_data.size());

    if (m_phandler != nullptr)
        m_phandler->matchingCallBack();
}

void HidCtrl::inputCallBack()
{
    // Bytes past the new report's length keep what the previous report left there.
    std::array<unsigned char, 256> report;
    // Read into a local buffer because deviceInput zeroes its whole destination. After a 64-byte
    // report, one of 8 bytes replaces bytes 0 to 7 of m_data and leaves 8 to 63.
    const int count = deviceInput (report.data(), (unsigned int) report.size());
    std::copy_n (report.begin(), count, m_data.begin());
    m_length = count;

    if (m_phandler != nullptr)
        m_phandler->inputCallBack();
}

void HidCtrl::deniedCallBack()
{
    if (m_phandler != nullptr)
        m_phandler->deniedCallBack();
}

// The internal steps below run only while the platform layer exists: from initialize, from its own
// callbacks, and from setData while the controller is present.
bool HidCtrl::deviceMatching()
{
    return m_putil->deviceMatching();
}

int HidCtrl::deviceVersion()
{
    return m_putil->deviceVersion();
}

int HidCtrl::deviceInput (unsigned char* dst, unsigned int length)
{
    if (dst == nullptr || length == 0)
        return 0;

    std::fill_n (dst, length, 0);
    return m_putil->deviceInput (dst, length);
}

bool HidCtrl::deviceOutput (const unsigned char* data, unsigned int length)
{
    return m_putil->deviceOutput (data, length);
}

void HidCtrl::setState (int state)
{
    // Callers must not hold m_lock already, which is why setData and finalize assign m_state
    // directly.
    const std::scoped_lock guard (m_lock);
    m_state = state;
}
