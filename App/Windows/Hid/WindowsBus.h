#pragma once

#include "HidBus.h"
#include "HidDevices.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// The controllers among the HID devices that SetupAPI lists; their arrivals and removals by looking
// at the list again and again (HidDevices::Watch); one claimed and opened for reports, its firmware
// version read from the release number that hid.dll gives. One that cannot be taken yet is tried
// again at every look until it can be taken or has gone.
class WindowsBus : public HidBus
{
public:
    WindowsBus() = default;

    WindowsBus (const WindowsBus&) = delete;
    WindowsBus& operator= (const WindowsBus&) = delete;

    std::vector<Device> present (int productId, const std::string& onlyNode) override;
    void listen (int productId, Listener* listener, const std::vector<Device>& known) override;
    std::unique_ptr<Reports> take (Device& device, int& error, std::function<void()> onReport, std::function<void()> onGone) override;
    void forget (const std::string&) override {}
    bool sameNode (const std::string& a, const std::string& b) const override { return HidDevices::sameNode (a, b); }
    bool triedBefore (const std::string& a, const std::string& b) const override { return a < b; }

private:
    void look (const std::vector<HidDevices::Found>& present);

    Listener* listener = nullptr;
    std::set<std::string> known;   // by instance, at the last look
    std::optional<HidDevices::Watch> watch;
};
