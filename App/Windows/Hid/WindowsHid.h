#pragma once

#include "HidAccess.h"
#include "HidDevices.h"
#include "HidNode.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The Windows HID layer: finds the controller among the HID devices that SetupAPI lists, claims it
// and opens it for reports, follows arrivals and removals by looking at the list again and again,
// reads its input reports, sends its output reports and reads its firmware version from the
// release number that hid.dll gives.
//
// Every event reaches the handler on the message thread; deviceOutput may run on another thread and
// never overlaps the release of the controller.
//
// As on Linux, a layer takes the first free controller, and at most one such layer is active in a
// process; or it is pinned to one node (its interface path) and takes that controller only. Only a
// controller that arrives anew is taken once the first look is over; one that cannot be taken yet
// (another updater holds it, this user may not open it) is tried again at every look until it can
// be taken or has gone.
class WindowsHid : public HidAccess
{
public:
    explicit WindowsHid (std::string onlyNode = {});
    ~WindowsHid() override;

    WindowsHid (const WindowsHid&) = delete;
    WindowsHid& operator= (const WindowsHid&) = delete;

    bool initialize (HidHandler* handler, int deviceType) override;
    void finalize() override;
    bool deviceMatching() override;
    int deviceVersion() override;
    int deviceInput (unsigned char* dst, unsigned int length) override;
    bool deviceOutput (const unsigned char* data, unsigned int length) override;
    const std::vector<DeniedNode>& deviceRefused() const override { return m_refused; }
    const HeldController& deviceHeld() const override { return m_held; }

private:
    using Found = HidDevices::Found;

    // Takes `found`, one of `present` controllers on the bus, if this layer may take it and can take
    // it now; one it cannot take yet is remembered among the refused.
    bool checkID (const Found& found, std::size_t present);
    bool deviceRemoval();
    void look (const std::vector<Found>& present);
    void forgetRefused (const std::string& instance);
    void notify (void (HidHandler::*event)());

    const std::string m_onlyNode;
    HidHandler* m_phandler = nullptr;
    int m_productId = 0;
    std::vector<Found> m_deviceList;   // as the first look found them
    std::set<std::string> m_present;   // by instance, at the last look
    std::optional<HidDevices::Watch> m_watch;
    HeldController m_held;
    std::string m_heldInstance;
    int m_firmware = 0;
    std::unique_ptr<HidDevices::Claim> m_claim;
    std::vector<DeniedNode> m_refused;   // in the order of their instance ids

    // Changed only on the message thread, always under m_nodeLock, which deviceOutput holds while
    // it writes.
    std::unique_ptr<HidNode> m_node;
    std::mutex m_nodeLock;
};

// Whether two interface paths name the same device: Windows compares them without regard to case.
bool sameNode (const std::string& a, const std::string& b);
