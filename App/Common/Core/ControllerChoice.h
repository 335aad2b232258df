#pragma once

#include "HidAccess.h"
#include "HidBus.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The device link's platform interface on any platform's HID bus: which controller to take, and
// what to tell of the others.
//
// A layer looks at every controller on the bus and takes the first free one, and at most one such
// layer is active in a process; or it is pinned to one node and takes that controller only, beside
// any number of others (a bench updates many controllers at once, one layer each). Either way the
// bus's claim keeps every other updater, in this process or another, away from a held controller.
//
// Only a controller that arrives anew is taken once the first look is over: one that was present
// all along but not taken stays so, even after the held controller has gone. While none is held,
// every controller that cannot be taken yet (it is still being set up, this user may not open it,
// another updater holds it) is remembered, in the order they are tried, and the first that can be
// taken is.
//
// Every event reaches the handler on the message thread; deviceOutput may run on another thread and
// never overlaps the release of the controller.
class ControllerChoice : public HidAccess, private HidBus::Listener
{
public:
    using BusFactory = std::function<std::unique_ptr<HidBus>()>;

    // `openBus` gives the bus anew at each initialize. `onlyNode` pins the layer to that
    // controller; empty, it takes any.
    explicit ControllerChoice (BusFactory openBus, std::string onlyNode = {});
    ~ControllerChoice() override;

    ControllerChoice (const ControllerChoice&) = delete;
    ControllerChoice& operator= (const ControllerChoice&) = delete;

    // False when it would take any controller and another such layer is active.
    bool initialize (HidHandler* handler, int deviceType) override;
    void finalize() override;
    bool deviceMatching() override;
    int deviceVersion() override;
    int deviceInput (unsigned char* dst, unsigned int length) override;
    bool deviceOutput (const unsigned char* data, unsigned int length) override;
    const std::vector<DeniedNode>& deviceRefused() const override { return refused; }
    const HeldController& deviceHeld() const override { return held; }

private:
    void arrived (const HidBus::Device& device) override;
    void mayHaveChanged (const HidBus::Device& device) override;
    void left (const std::string& id) override;

    // Takes `device` if this layer may take it and can take it now; one it cannot take yet is
    // remembered among the refused.
    bool take (HidBus::Device device);
    // take, telling the handler what came of it.
    void offer (const HidBus::Device& device);
    bool letGo();
    void refuse (const HidBus::Device& device, int error);
    bool isRefused (const std::string& id) const;
    void forgetRefused (const std::string& id);
    // Tells the handler when the first controller that may not be used has changed since `before`.
    void tellRefusal (const DeniedNode& before);
    void notify (void (HidHandler::*event)());

    const BusFactory openBus;
    const std::string onlyNode;
    std::unique_ptr<HidBus> bus;
    HidHandler* handler = nullptr;
    int productId = 0;
    std::vector<HidBus::Device> found;   // as the first look found them
    bool listening = false;
    HeldController held;
    std::string heldId;
    int firmware = 0;
    std::vector<DeniedNode> refused;     // in the order they are tried

    // The held controller, none when none is held. Changed only on the message thread, always under
    // reportsLock, which deviceOutput holds while it writes.
    std::unique_ptr<HidBus::Reports> reports;
    std::mutex reportsLock;
};
