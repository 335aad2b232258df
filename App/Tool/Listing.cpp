/*
 * Takes the list of controllers once and prints it either as a JSON array or as one text line
 * each, returning 0 in both cases.
 */
#include "Listing.h"

#include "ControllerList.h"
#include "JsonObject.h"
#include "UpdateTransfer.h"

namespace Listing
{
int run (bool json, std::ostream& out, std::ostream& err)
{
    const auto controllers = listControllers();

    if (json)
    {
        juce::Array<juce::var> entries;

        for (const auto& controller : controllers)
            entries.add (JsonObject()
                             .with ("node", controller.node)
                             .with ("usb", controller.usbPort)
                             .with ("firmware", firmwareVersionText (controller.firmware))
                             .with ("state", stateName (controller.state))
                             .value());

        // With no controllers this prints an empty array, so a reader of the JSON gets valid
        // output either way.
        out << juce::JSON::toString (entries, true) << std::endl;
        return 0;
    }

    // Goes to stderr, so stdout stays empty when there is nothing to list.
    if (controllers.empty())
        err << "qtx-updtool: no QTX-44 found\n";

    for (const auto& controller : controllers)
        out << controller.node << "  USB port " << controller.usbPort << "  firmware " << firmwareVersionText (controller.firmware) << "  "
            << stateName (controller.state) << "\n";

    return 0;
}
}
