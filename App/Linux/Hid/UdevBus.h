#pragma once

#include "HidBus.h"
#include "PendingController.h"
#include "UdevPointers.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The controllers among the hidraw devices that libudev lists; their arrivals and removals through
// the process's udev monitor (UeventHub); one opened and claimed through its hidraw node, its
// firmware version read from the USB release number.
//
// A controller is taken only once udev has finished with it. One that cannot be taken yet (udev
// still sets it up, this user may not open it, another program holds it) is watched by a
// PendingController, which costs nothing while nothing happens, until it can be or is forgotten.
class UdevBus : public HidBus
{
public:
    UdevBus();
    ~UdevBus() override;

    UdevBus (const UdevBus&) = delete;
    UdevBus& operator= (const UdevBus&) = delete;

    std::vector<Device> present (int productId, const std::string& onlyNode) override;
    void listen (int productId, Listener* listener, const std::vector<Device>& known) override;
    std::unique_ptr<Reports> take (Device& device, int& error, std::function<void()> onReport, std::function<void()> onGone) override;
    void forget (const std::string& id) override;
    bool sameNode (const std::string& a, const std::string& b) const override { return a == b; }
    bool triedBefore (const std::string& a, const std::string& b) const override;

private:
    bool isListed (udev_device* hidraw, int product) const;
    void receive (udev_device* hidraw, const char* action);
    // Another look at the pending controller at `syspath`, when what keeps it may have changed.
    void chance (const std::string& syspath);
    PendingController& pendingFor (udev_device* hidraw);

    UdevPtr context;
    bool joined = false;
    Listener* listener = nullptr;
    int productId = 0;
    // The devices udev has announced: it has finished with them.
    std::set<std::string> announced;
    std::map<std::string, std::unique_ptr<PendingController>> pending;   // by syspath
};
