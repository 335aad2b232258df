#pragma once

#include <string>
#include <vector>

// A QTX-44 on the bus, as `qtx-updtool list` shows it and `flash --all` picks it.
struct ControllerEntry
{
    enum class State
    {
        free,         // this program may take it
        inUse,        // another program has claimed it
        mayNotOpen,   // this user may not open its node
        settingUp     // udev has not finished with it: what it allows is not known yet
    };

    std::string node;      // "/dev/hidraw3"
    std::string usbPort;   // "1-4.2"
    int firmware = 0;      // 102 for 1.02
    State state = State::free;
};

// Every QTX-44 on the bus now, in the order the updater tries them. It only looks: no node is
// claimed, so that listing never stands in the way of an update that starts meanwhile.
std::vector<ControllerEntry> listControllers();

// "free", "in use", "may not be opened", "being set up".
const char* stateName (ControllerEntry::State state);
