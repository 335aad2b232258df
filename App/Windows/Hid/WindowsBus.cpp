#include "WindowsBus.h"

#include "HidNode.h"

#include <utility>

namespace
{
    HidBus::Device describe (const HidDevices::Found& found)
    {
        return { found.instance, found.path, found.usbPort, found.firmware };
    }

    // The held controller: its reports, and the claim, let go of once they are closed.
    class ClaimedNode : public HidBus::Reports
    {
    public:
        ClaimedNode (std::unique_ptr<HidDevices::Claim> held, HANDLE handle, std::function<void()> onReport, std::function<void()> onGone)
            : claim (std::move (held)), node (handle, std::move (onReport), std::move (onGone))
        {
        }

        int lastReport (unsigned char* dst, unsigned int length) const override { return node.lastReport (dst, length); }
        bool write (const unsigned char* data, unsigned int length) override { return node.write (data, length); }

    private:
        const std::unique_ptr<HidDevices::Claim> claim;
        HidNode node;
    };
}

std::unique_ptr<HidBus> openHidBus()
{
    return std::make_unique<WindowsBus>();
}

std::vector<HidBus::Device> WindowsBus::present (int productId, const std::string&)
{
    // Listing every controller costs no more than finding one.
    std::vector<Device> devices;

    for (const auto& found : HidDevices::controllers (productId))
        devices.push_back (describe (found));

    return devices;
}

void WindowsBus::listen (int productId, Listener* newListener, const std::vector<Device>& present)
{
    watch.reset();
    listener = newListener;
    known.clear();

    if (listener == nullptr)
        return;

    for (const auto& device : present)
        known.insert (device.id);

    watch.emplace (productId, [this] (const std::vector<HidDevices::Found>& now) { look (now); });
}

std::unique_ptr<HidBus::Reports> WindowsBus::take (Device& device, int& error, std::function<void()> onReport, std::function<void()> onGone)
{
    auto claim = HidDevices::Claim::take (device.id, error);
    const HANDLE handle = claim != nullptr ? HidDevices::openForReports (device.node, error) : INVALID_HANDLE_VALUE;

    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;

    return std::make_unique<ClaimedNode> (std::move (claim), handle, std::move (onReport), std::move (onGone));
}

void WindowsBus::look (const std::vector<HidDevices::Found>& present)
{
    std::set<std::string> now;

    for (const auto& found : present)
        now.insert (found.instance);

    const auto before = std::exchange (known, now);

    for (const auto& instance : before)
        if (now.count (instance) == 0)
            listener->left (instance);

    for (const auto& found : present)
    {
        if (before.count (found.instance) == 0)
            listener->arrived (describe (found));
        else
            listener->mayHaveChanged (describe (found));
    }
}
