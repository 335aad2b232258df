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
    std::string usbPort;   // "1-4.2"; on Windows as its hub names it, "Port_#0002.Hub_#0001"
    int firmware = 0;      // 102 for 1.02
    State state = State::free;
};

// The node that `given` names, as `qtx-updtool flash --device` takes it, in the form the list
// shows: on Linux "hidraw3", "/dev/hidraw3" and a link a udev rule made all give "/dev/hidraw3";
// on Windows the device's interface path, in whatever case it is written.
std::string controllerNodeNamed (const std::string& given);

// Every QTX-44 on the bus now, in the order the updater tries them. It only looks: no node is
// claimed, so that listing never stands in the way of an update that starts meanwhile.
std::vector<ControllerEntry> listControllers();

// "free", "in use", "may not be opened", "being set up".
inline const char* stateName (ControllerEntry::State state)
{
    switch (state)
    {
        case ControllerEntry::State::free:       return "free";
        case ControllerEntry::State::inUse:      return "in use";
        case ControllerEntry::State::mayNotOpen: return "may not be opened";
        case ControllerEntry::State::settingUp:  return "being set up";
    }

    return "unknown";
}
