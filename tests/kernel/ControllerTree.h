#pragma once

// The devices of a QTX-44 from its hidraw node up to its USB device, as the updater meets them: each
// one's place below the USB bus, its subsystem and device type, and the attributes the updater reads.
// Read from a recording of umockdev-record (which writes the node first, then each parent) or from
// libudev. The HID device's running number and the hidraw minor are left out: they count the plugs.
#include "UdevPointers.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace ControllerTree
{
    struct Level
    {
        std::string place;   // "1-1/1-1:1.0/0003:1209:000D.#/hidraw/hidraw#"
        std::string subsystem, devtype;
        std::map<std::string, std::string> attributes;

        bool operator== (const Level& other) const
        {
            return place == other.place && subsystem == other.subsystem && devtype == other.devtype && attributes == other.attributes;
        }
    };

    inline void PrintTo (const Level& level, std::ostream* out)
    {
        *out << level.place << " (" << level.subsystem << (level.devtype.empty() ? "" : ", " + level.devtype) << ")";
        for (const auto& [name, value] : level.attributes)
            *out << " " << name << "=" << value;
    }

    inline const char* const readAttributes[] = { "idVendor", "idProduct", "bcdDevice" };

    // Its path below the bus's own device ("usb1"), the counts of plugs left out.
    inline std::string placeOf (const std::string& path)
    {
        const auto bus = std::regex_replace (path, std::regex (".*/usb[0-9]+/"), "");
        return std::regex_replace (std::regex_replace (bus, std::regex ("\\.[0-9A-F]{4}(/|$)"), ".#$1"), std::regex ("hidraw[0-9]+"), "hidraw#");
    }

    // The controller's four levels of a recording: the node, the HID device, the interface and the
    // USB device (the bus's own device and the host controller above it are the kernel's).
    inline std::vector<Level> recorded (std::istream& in)
    {
        std::vector<Level> levels;

        for (std::string line; std::getline (in, line);)
        {
            if (line.rfind ("P: ", 0) == 0)
                levels.push_back ({ placeOf (line.substr (3)), {}, {}, {} });
            else if (levels.empty())
                continue;
            else if (line.rfind ("E: SUBSYSTEM=", 0) == 0)
                levels.back().subsystem = line.substr (13);
            else if (line.rfind ("E: DEVTYPE=", 0) == 0)
                levels.back().devtype = line.substr (11);
            else
                for (const auto* name : readAttributes)
                    if (line.rfind ("A: " + std::string (name) + "=", 0) == 0)
                        levels.back().attributes[name] = line.substr (4 + std::strlen (name), line.size() - 4 - std::strlen (name) - 2);
        }

        levels.resize (std::min<std::size_t> (levels.size(), 4));
        return levels;
    }

    // The same four levels as libudev shows them for the hidraw device `node` ("hidraw0").
    inline std::vector<Level> shown (const std::string& node)
    {
        std::vector<Level> levels;
        const UdevPtr context { udev_new() };
        const UdevDevicePtr hidraw { udev_device_new_from_subsystem_sysname (context.get(), "hidraw", node.c_str()) };

        for (auto* device = hidraw.get(); device != nullptr && levels.size() < 4; device = udev_device_get_parent (device))
        {
            Level level { placeOf (udev_device_get_syspath (device)), udev_device_get_subsystem (device), {}, {} };
            if (const char* devtype = udev_device_get_devtype (device))
                level.devtype = devtype;
            for (const auto* name : readAttributes)
                if (const char* value = udev_device_get_sysattr_value (device, name))
                    level.attributes[name] = value;
            levels.push_back (level);
        }

        return levels;
    }
}
