#pragma once

#include "EventLoop.h"
#include "HidAccess.h"
#include "HidrawNode.h"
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

    // The last controller found that may not be used, while it is present and none is held. One
    // that another program has claimed is tried again every second, and taken once it is free.
    const DeniedNode& deviceDenied() const override { return m_denied; }

    const HeldController& deviceHeld() const override { return m_held; }

private:
    bool checkID (udev_device* device);
    bool deviceRemoval();
    void registerDeviceMatching();
    void buildDeviceList();
    bool isHeld (udev_device* device) const;
    // Whether `device` is the controller that may not be used.
    bool isDenied (udev_device* device) const;
    // How many controllers the bus has now.
    int countControllers() const;
    void receiveUevent (udev_device* device, const char* action);
    void notify (void (HidHandler::*event)());
    // While a controller that another program has claimed is the one that may not be used, and
    // none is held, it is tried again each second.
    void followClaim();
    void retryClaimed();

    const std::string m_onlyNode;
    HidHandler* m_phandler = nullptr;
    int m_deviceType = 0;
    bool m_active = false;
    UdevDevicePtr m_device;
    bool m_listening = false;    // uevents reach this layer
    bool m_registered = false;   // and are acted on
    DeniedNode m_denied;
    HeldController m_held;

    UdevPtr m_udev;
    std::vector<UdevDevicePtr> m_deviceList;

    // A timer descriptor that fires each second while a claimed controller is waited for.
    int m_retryTimer = -1;
    std::unique_ptr<FdWatch> m_retryWatch;

    // The held controller's open hidraw node, none when none is held. Changed only on the message
    // thread, always under m_nodeLock, which deviceOutput holds while it writes.
    std::unique_ptr<HidrawNode> m_node;
    std::mutex m_nodeLock;

    // The active layer that takes any controller.
    static std::atomic<HidUtil*> m_pinstance;
};
