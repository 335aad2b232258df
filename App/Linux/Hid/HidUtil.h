#pragma once

#include "HidAccess.h"
#include "HidrawNode.h"
#include "PendingController.h"
#include "UdevPointers.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The Linux HID layer: finds the controller among the hidraw devices that libudev lists, claims and
// holds its hidraw node, follows arrivals and removals through a udev monitor, reads its input
// reports, sends its output reports and reads its firmware version from the USB release number.
//
// Every event reaches the handler on the message thread: the process's udev monitor (UeventHub) and
// the held node are watched by the JUCE message loop. deviceOutput may run on another thread; it never overlaps the
// release of the node.
//
// A layer looks at every controller on the bus and takes the first free one, and at most one such
// layer is active in a process; or it is pinned to one node and takes that controller only, beside
// any number of others (a bench updates many controllers at once, one layer each). Either way the
// node's claim keeps every other updater, in this process or another, away from a held controller.
//
// A controller is taken only once udev has finished with it. While none is held, every controller
// that cannot be taken yet (udev still sets it up, this user may not open it, another program holds
// it) is remembered and watched, and the first that can be taken is.
class HidUtil : public HidAccess
{
public:
    // `onlyNode` ("/dev/hidraw3") pins the layer to that controller; empty, it takes any.
    explicit HidUtil (std::string onlyNode = {});
    ~HidUtil() override;

    HidUtil (const HidUtil&) = delete;
    HidUtil& operator= (const HidUtil&) = delete;

    // Starts reporting to `handler` and lists the hidraw devices present now. `deviceType` indexes
    // HidDeviceType. False when it would take any controller and another such layer is active.
    bool initialize (HidHandler* handler, int deviceType) override;

    // Lets go of the controller, stops following arrivals and stops being active.
    void finalize() override;

    // True when a controller is held, after taking the first free one in the list if none was held
    // yet. Arms the arrival notification.
    bool deviceMatching() override;

    // The held controller's firmware version: its release number's hexadecimal digits read as
    // decimal digits (0x0123 gives 123); 0 when none is held.
    int deviceVersion() override;

    int deviceInput (unsigned char* dst, unsigned int length) override;
    bool deviceOutput (const unsigned char* data, unsigned int length) override;

    const std::vector<DeniedNode>& deviceRefused() const override { return m_refused; }

    const HeldController& deviceHeld() const override { return m_held; }

private:
    // Takes `device` if it is a controller this layer may take and can take now; one it cannot take
    // yet is remembered among the pending.
    bool checkID (udev_device* device);
    bool deviceRemoval();
    void registerDeviceMatching();
    void buildDeviceList();
    bool isHeld (udev_device* device) const;
    // How many controllers the bus has now.
    int countControllers() const;
    void receiveUevent (udev_device* device, const char* action);
    void notify (void (HidHandler::*event)());

    // checkID, telling the handler what came of it.
    void offer (udev_device* device);
    // Another try at the pending controller at `syspath`, when what keeps it may have changed.
    void retryPending (const std::string& syspath);
    PendingController* findPending (const std::string& syspath) const;
    PendingController& pendingFor (udev_device* device);
    void dropPending (const std::string& syspath);
    // Tells the handler when the first controller that may not be used has changed since `before`.
    void tellRefusal (const DeniedNode& before);
    // m_refused anew from the pending controllers.
    void listRefused();

    const std::string m_onlyNode;
    HidHandler* m_phandler = nullptr;
    int m_deviceType = 0;
    UdevDevicePtr m_device;
    bool m_listening = false;    // uevents reach this layer
    bool m_registered = false;   // and are acted on
    HeldController m_held;

    UdevPtr m_udev;
    std::vector<UdevDevicePtr> m_deviceList;

    // While none is held, the controllers that cannot be taken yet, in location order, by syspath;
    // and why, for deviceRefused.
    std::vector<std::pair<std::string, std::unique_ptr<PendingController>>> m_pending;
    std::vector<DeniedNode> m_refused;

    // The held controller's open hidraw node, none when none is held. Changed only on the message
    // thread, always under m_nodeLock, which deviceOutput holds while it writes.
    std::unique_ptr<HidrawNode> m_node;
    std::mutex m_nodeLock;
};
