/*
 * Answers what is plugged in by asking HidDevices afresh on each call, and adds to each controller
 * whether it can be used now.
 */
#include "ControllerList.h"

#include "HidDeviceType.h"
#include "HidDevices.h"

#include <cerrno>

// Turns a node typed in another case into the listed spelling; a name that matches no controller
// comes back unchanged.
std::string controllerNodeNamed (const std::string& given)
{
    for (const auto& found : HidDevices::controllers (HidDeviceType[1]))
        if (HidDevices::sameNode (found.path, given))
            return found.path;

    return given;
}

std::vector<ControllerEntry> listControllers()
{
    std::vector<ControllerEntry> controllers;

    for (const auto& found : HidDevices::controllers (HidDeviceType[1]))
    {
        // Opening it without claiming it tells what this user may do, as the updater meets it.
        auto state = ControllerEntry::State::free;
        int error = 0;
        const HANDLE probe = HidDevices::openForReports (found.path, error);

        if (probe != INVALID_HANDLE_VALUE)
            CloseHandle (probe);

        // A refusal for lack of rights comes first, so it is shown even while an updater holds the
        // claim.
        if (probe == INVALID_HANDLE_VALUE && error == EACCES)
            state = ControllerEntry::State::mayNotOpen;
        else if (HidDevices::Claim::isHeld (found.instance) || (probe == INVALID_HANDLE_VALUE && error == EBUSY))
            state = ControllerEntry::State::inUse;

        controllers.push_back ({ found.path, found.usbPort, found.firmware, state });
    }

    return controllers;
}
