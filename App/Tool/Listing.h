#pragma once

#include <ostream>

// qtx-updtool list [--json]: every QTX-44 on the bus, in the order the updater tries them, with its
// node, USB port, firmware version and state (free, in use, may not be opened). With --json one JSON
// array of objects with those four members. It only looks: nothing is claimed.
namespace Listing
{
    int run (bool json, std::ostream& out, std::ostream& err);
}
