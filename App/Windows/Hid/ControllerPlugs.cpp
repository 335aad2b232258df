/*
 * Turns repeated lists of the present controllers into single plugged and unplugged calls.
 * HidDevices::Watch hands over the full list at each look, and Bus compares it with the instances
 * it already knows. Starting creates the Bus and stopping destroys it, along with its memory, so a
 * new start reports every present controller again.
 */
#include "ControllerPlugs.h"

#include "HidDeviceType.h"
#include "HidDevices.h"

#include <optional>
#include <set>

// The device list looked at again and again: each controller that appears is plugged, each that
// goes is unplugged.
struct ControllerPlugs::Bus
{
    explicit Bus (ControllerPlugs& owner) : plugs (owner)
    {
        // Looks at once, without waiting for the first timer tick, so controllers already present
        // are reported during start().
        look (HidDevices::controllers (HidDeviceType[1]));
        watch.emplace (HidDeviceType[1], [this] (const std::vector<HidDevices::Found>& present) { look (present); });
    }

    void look (const std::vector<HidDevices::Found>& present)
    {
        std::set<std::string> seen;

        for (const auto& found : present)
        {
            seen.insert (found.instance);

            if (known.insert (found.instance).second)
                plugs.plugged ({ found.instance, found.path, found.usbPort, found.firmware });
        }

        for (auto instance = known.begin(); instance != known.end();)
        {
            if (seen.count (*instance) == 0)
            {
                // Copied first, since erasing destroys the string the iterator points to.
                const auto gone = *instance;
                instance = known.erase (instance);
                plugs.unplugged (gone);
            }
            else
                ++instance;
        }
    }

    ControllerPlugs& plugs;
    std::set<std::string> known;   // by instance
    // Declared last and so destroyed first: the timer ends before `known` does.
    std::optional<HidDevices::Watch> watch;
};

ControllerPlugs::ControllerPlugs (Plugged onPlugged, Unplugged onUnplugged)
    : plugged (std::move (onPlugged)), unplugged (std::move (onUnplugged))
{
}

ControllerPlugs::~ControllerPlugs()
{
    stop();
}

void ControllerPlugs::start()
{
    bus = std::make_unique<Bus> (*this);
}

void ControllerPlugs::stop()
{
    bus.reset();
}
