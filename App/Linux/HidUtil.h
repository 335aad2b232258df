#pragma once

#include "HidAccess.h"
#include "HidrawNode.h"
#include "UdevPointers.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The Linux HID layer: finds the controller among the hidraw devices that libudev lists, holds its
// hidraw node, follows arrivals and removals through a udev monitor, reads its input reports, sends
// its output reports and reads its firmware version from the USB release number.
//
// Every event reaches the handler on the message thread: the monitor's socket and the held node are
// watched by the JUCE message loop. deviceOutput may run on another thread; it never overlaps the
// release of the node. At most one HidUtil is active in a process.
class HidUtil : public HidAccess
{
public:
    HidUtil();
    ~HidUtil() override;

    HidUtil (const HidUtil&) = delete;
    HidUtil& operator= (const HidUtil&) = delete;

    // Becomes the active layer, reporting to `handler`, and lists the hidraw devices present now.
    // `deviceType` indexes HidDeviceType. False when another layer is active.
    bool initialize (HidHandler* handler, int deviceType) override;

    // Lets go of the controller, stops following arrivals and stops being the active layer.
    void finalize() override;

    // True when a controller is held, after taking the first one in the list if none was held yet.
    // Arms the arrival notification.
    bool deviceMatching() override;

    // The held controller's firmware version: its release number's hexadecimal digits read as
    // decimal digits (0x0123 gives 123); 0 when none is held.
    int deviceVersion() override;

    int deviceInput (unsigned char* dst, unsigned int length) override;
    bool deviceOutput (const unsigned char* data, unsigned int length) override;

    // The last controller found whose node may not be opened, while it is present and none is held.
    const DeniedNode& deviceDenied() const override { return m_denied; }

private:
    bool checkID (udev_device* device);
    bool deviceRemoval();
    void registerDeviceMatching();
    void openMonitor();
    void buildDeviceList();
    bool isHeld (udev_device* device) const;
    // Whether `device` is the controller that may not be opened.
    bool isDenied (udev_device* device) const;
    void receiveUevent();
    void notify (void (HidHandler::*event)());

    static void monitorReadable (int fd);

    HidHandler* m_phandler = nullptr;
    int m_deviceType = 0;
    UdevDevicePtr m_device;
    bool m_registered = false;
    DeniedNode m_denied;

    UdevPtr m_udev;
    UdevMonitorPtr m_monitor;
    std::vector<UdevDevicePtr> m_deviceList;

    // The held controller's open hidraw node, none when none is held. Changed only on the message
    // thread, always under m_nodeLock, which deviceOutput holds while it writes.
    std::shared_ptr<HidrawNode> m_node;
    std::mutex m_nodeLock;

    // The active layer, which the message loop's callbacks act on.
    static std::atomic<HidUtil*> m_pinstance;
};
