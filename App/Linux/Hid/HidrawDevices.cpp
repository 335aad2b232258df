#include "HidrawDevices.h"

#include "HidDeviceType.h"
#include "HidHandler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
    // The USB device a hidraw node belongs to: it carries the ids and the release number.
    udev_device* usbDeviceOf (udev_device* hidraw)
    {
        return udev_device_get_parent_with_subsystem_devtype (hidraw, "usb", "usb_device");
    }

    // A 16-bit sysfs attribute that the kernel writes in hexadecimal ("1209", "0102"); 0 when it is
    // missing or not such a number, as for a device that is not on USB.
    int hexAttribute (udev_device* usb, const char* name)
    {
        const char* text = usb != nullptr ? udev_device_get_sysattr_value (usb, name) : nullptr;

        if (text == nullptr)
            return 0;

        char* end = nullptr;
        const long value = std::strtol (text, &end, 16);
        return end != text && *end == '\0' && value >= 0 && value <= 0xFFFF ? (int) value : 0;
    }

    bool comesFirst (const UdevDevicePtr& a, const UdevDevicePtr& b)
    {
        return strverscmp (udev_device_get_syspath (a.get()), udev_device_get_syspath (b.get())) < 0;
    }

    std::function<bool (udev_device*)>& emulatedSetUp()
    {
        static std::function<bool (udev_device*)> check;
        return check;
    }

    // What udev's runtime folder tells: whether udev runs, and whether it has events in hand (its
    // rules, or the programs they run, still at work on a device).
    struct UdevState
    {
        bool runs = false;
        bool busy = false;
    };

    UdevState udevState (udev_device* device)
    {
        udev_queue* queue = udev_queue_new (udev_device_get_udev (device));
        const UdevState state { queue != nullptr && udev_queue_get_udev_is_active (queue) > 0,
                                queue != nullptr && udev_queue_get_queue_is_empty (queue) == 0 };
        udev_queue_unref (queue);
        return state;
    }
}

namespace HidrawDevices
{
std::vector<UdevDevicePtr> list (udev* context)
{
    std::vector<UdevDevicePtr> devices;
    const UdevEnumeratePtr enumerate { context != nullptr ? udev_enumerate_new (context) : nullptr };

    if (enumerate == nullptr || udev_enumerate_add_match_subsystem (enumerate.get(), "hidraw") < 0
        || udev_enumerate_scan_devices (enumerate.get()) < 0)
        return devices;

    udev_list_entry* entry = nullptr;

    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate.get()))
        if (UdevDevicePtr device { udev_device_new_from_syspath (context, udev_list_entry_get_name (entry)) })
            devices.push_back (std::move (device));

    std::sort (devices.begin(), devices.end(), comesFirst);
    return devices;
}

bool isController (udev_device* hidraw, int productId)
{
    auto* usb = usbDeviceOf (hidraw);
    return productId != 0 && hexAttribute (usb, "idVendor") == HidVendorId && hexAttribute (usb, "idProduct") == productId;
}

int firmwareVersion (udev_device* hidraw)
{
    return firmwareFromRelease (hexAttribute (usbDeviceOf (hidraw), "bcdDevice"));
}

std::string usbPort (udev_device* hidraw)
{
    auto* usb = usbDeviceOf (hidraw);
    const char* name = usb != nullptr ? udev_device_get_sysname (usb) : nullptr;
    return name != nullptr ? name : "";
}

bool isSetUp (udev_device* hidraw, bool announced)
{
    if (const auto& check = emulatedSetUp())
        return check (hidraw);

    // udev announces a device once its rules and the programs they run (which may give the node its
    // permissions, as "uaccess" does) have ended. A device listed is in udev's records once its rules
    // have run, but the programs may still be at work: udev's queue tells.
    if (announced)
        return true;

    const auto udev = udevState (hidraw);
    return ! udev.runs || (udev_device_get_is_initialized (hidraw) > 0 && ! udev.busy);
}

void answerSetUpWith (std::function<bool (udev_device* hidraw)> check)
{
    emulatedSetUp() = std::move (check);
}

std::string resolveNode (const std::string& given)
{
    const auto path = given.find ('/') == std::string::npos ? "/dev/" + given : given;
    char resolved[PATH_MAX];
    return realpath (path.c_str(), resolved) != nullptr ? resolved : path;
}
}
