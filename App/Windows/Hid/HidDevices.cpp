/*
 * Finds the controllers through SetupAPI, opens them for reports and guards each with a named
 * mutex. The list is built by walking the present HID interfaces and keeping those whose vendor
 * and product match; Watch repeats that walk on a timer. An entry's path is what openForReports
 * takes, and its instance id is what Claim is named after. Opening and claiming are separate
 * steps: neither does the other.
 */
#include "HidDevices.h"

#include "HidDeviceType.h"
#include "HidHandler.h"
#include "WideText.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfgmgr32.h>
#include <setupapi.h>

extern "C"
{
#include <hidsdi.h>
}

namespace HidDevices
{
// Lengths are compared first because std::equal reads as many characters of `b` as `a` has. The
// casts matter, as tolower is undefined for a negative char.
bool sameNode (const std::string& a, const std::string& b)
{
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
}

namespace
{
    struct DeviceInfoList
    {
        explicit DeviceInfoList (HDEVINFO list) : set (list) {}
        ~DeviceInfoList()
        {
            if (set != INVALID_HANDLE_VALUE)
                SetupDiDestroyDeviceInfoList (set);
        }

        DeviceInfoList (const DeviceInfoList&) = delete;
        DeviceInfoList& operator= (const DeviceInfoList&) = delete;

        const HDEVINFO set;
    };

    std::string instanceIdOf (DEVINST device)
    {
        // Zeroed and one longer than the length passed on, so the id is terminated in any case.
        wchar_t id[MAX_DEVICE_ID_LEN + 1] {};
        return CM_Get_Device_IDW (device, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? narrowed (id) : std::string();
    }

    // The USB device above the HID device (above its interface, for a composite device), as its hub
    // names its place. Wine's HID bus reads hidraw and has no USB device above it: "unknown".
    std::string usbPortOf (DEVINST hid)
    {
        DEVINST device = hid;

        // A plain device is found one step up. For a composite one the first parent is an
        // interface with "&MI_" in its id, which is skipped, and the second is the device itself.
        // The walk ends at the first parent that is not on USB.
        for (int level = 0; level < 3; ++level)
        {
            DEVINST parent = 0;

            if (CM_Get_Parent (&parent, device, 0) != CR_SUCCESS)
                break;

            device = parent;
            const auto id = instanceIdOf (device);

            if (id.rfind ("USB\\", 0) != 0)
                break;

            if (id.find ("&MI_") != std::string::npos)
                continue;

            wchar_t location[256] {};
            // One wchar_t less than the array, so the zero at its end stays whatever the registry
            // holds.
            ULONG size = sizeof (location) - sizeof (wchar_t);

            if (CM_Get_DevNode_Registry_PropertyW (device, CM_DRP_LOCATION_INFORMATION, nullptr, location, &size, 0) == CR_SUCCESS && location[0] != 0)
                return narrowed (location);

            break;
        }

        return "unknown";
    }

    std::wstring claimName (const std::string& instance)
    {
        // An object's name may hold no backslash after its namespace.
        auto name = widened ("Global\\QTX-44 updater " + instance);
        // Starts after the seven characters of "Global\", whose backslash has to stay to select
        // the namespace. An instance A\B\1 ends the name as A#B#1.
        std::replace (name.begin() + 7, name.end(), L'\\', L'#');
        return name;
    }
}

std::vector<Found> controllers (int productId)
{
    std::vector<Found> found;

    if (productId == 0)
        return found;

    GUID hidClass;
    HidD_GetHidGuid (&hidClass);
    const DeviceInfoList devices (SetupDiGetClassDevsW (&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));

    if (devices.set == INVALID_HANDLE_VALUE)
        return found;

    SP_DEVICE_INTERFACE_DATA interface {};
    interface.cbSize = sizeof (interface);

    for (DWORD index = 0; SetupDiEnumDeviceInterfaces (devices.set, nullptr, &hidClass, index, &interface); ++index)
    {
        DWORD size = 0;
        // Asks only for the size: with no buffer the call fails but still fills in `size`, which
        // differs with the length of each path.
        SetupDiGetDeviceInterfaceDetailW (devices.set, &interface, nullptr, 0, &size, nullptr);

        if (size < sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;

        std::vector<unsigned char> storage (size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (storage.data());
        // SetupAPI wants the size of the fixed structure here, not that of the buffer; with any
        // other value the next call fails.
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device {};
        device.cbSize = sizeof (device);

        if (! SetupDiGetDeviceInterfaceDetailW (devices.set, &interface, detail, size, nullptr, &device))
            continue;

        // Opened for nothing but its attributes: that disturbs no program that has it open.
        const HANDLE handle = CreateFileW (detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            continue;

        HIDD_ATTRIBUTES attributes { sizeof (attributes), 0, 0, 0 };
        const bool known = HidD_GetAttributes (handle, &attributes) != FALSE;
        CloseHandle (handle);

        // `known` comes first, as the attributes mean nothing when they could not be read.
        if (known && attributes.VendorID == HidVendorId && attributes.ProductID == productId)
            found.push_back ({ narrowed (detail->DevicePath), instanceIdOf (device.DevInst), usbPortOf (device.DevInst), firmwareFromRelease (attributes.VersionNumber) });
    }

    std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b) { return a.instance < b.instance; });
    return found;
}

// Folds many Windows codes into a few errno values that callers can tell apart. The first group
// all read as a device that has gone, and both time-out codes give ETIMEDOUT.
int errnoFor (DWORD error)
{
    switch (error)
    {
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_REMOVED:
        case ERROR_OPERATION_ABORTED:
        case ERROR_INVALID_HANDLE:      return ENODEV;
        case ERROR_ACCESS_DENIED:       return EACCES;
        case ERROR_SHARING_VIOLATION:   return EBUSY;
        case ERROR_TIMEOUT:
        case WAIT_TIMEOUT:              return ETIMEDOUT;
        default:                        return EIO;
    }
}

HANDLE openForReports (const std::string& path, int& error)
{
    const auto wide = widened (path);
    const HANDLE handle = wide.empty() ? INVALID_HANDLE_VALUE
                                       : CreateFileW (wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);

    // A path that widens to nothing is not passed to CreateFileW, so GetLastError would tell of
    // some earlier call; ENODEV stands in. On success `error` is left as it was.
    if (handle == INVALID_HANDLE_VALUE)
        error = wide.empty() ? ENODEV : errnoFor (GetLastError());

    return handle;
}

std::unique_ptr<Claim> Claim::take (const std::string& instance, int& error)
{
    // The mutex is created without being owned: its existence is the claim, and no thread waits on
    // it.
    const HANDLE mutex = CreateMutexW (nullptr, FALSE, claimName (instance).c_str());

    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
    {
        // Access denied means that the name exists but belongs to someone this user may not share
        // it with, hence EBUSY as well.
        error = mutex == nullptr && GetLastError() != ERROR_ACCESS_DENIED ? EIO : EBUSY;

        // For a name that exists CreateMutexW still returns a handle. Kept open, it would hold the
        // name in being after the real holder has ended.
        if (mutex != nullptr)
            CloseHandle (mutex);

        return nullptr;
    }

    return std::unique_ptr<Claim> (new Claim (mutex));
}

bool Claim::isHeld (const std::string& instance)
{
    const HANDLE mutex = OpenMutexW (SYNCHRONIZE, FALSE, claimName (instance).c_str());

    if (mutex == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;   // another user's updater holds it

    CloseHandle (mutex);
    return true;
}

Claim::~Claim()
{
    // The object, and with it the name, disappears when its last handle closes.
    CloseHandle (mutex);
}

struct Watch::Timer : juce::Timer
{
    Timer (int product, std::function<void (const std::vector<Found>&)> onLook) : productId (product), changed (std::move (onLook))
    {
        // The first tick comes one interval later, so whoever needs the present state at once has
        // to call controllers() itself, as ControllerPlugs does.
        startTimer (pollIntervalMs);
    }

    ~Timer() override { stopTimer(); }

    void timerCallback() override { changed (controllers (productId)); }

    const int productId;
    const std::function<void (const std::vector<Found>&)> changed;
};

Watch::Watch (int productId, std::function<void (const std::vector<Found>&)> changed)
    : timer (std::make_unique<Timer> (productId, std::move (changed)))
{
}

// Defined here because deleting the Timer needs its full type, which the header only declares.
Watch::~Watch() = default;
}
