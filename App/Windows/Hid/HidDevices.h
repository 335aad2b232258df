#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The controllers among the HID devices that Windows lists (SetupAPI and hid.dll), how one is
// opened for reports, and the claim that keeps a second updater away from it.
namespace HidDevices
{
    struct Found
    {
        std::string path;       // its device interface path, the node the list shows and --device takes
        std::string instance;   // its device instance id: which device it is, for as long as it is plugged in
        std::string usbPort;    // its USB device's place as the hub names it ("Port_#0002.Hub_#0001")
        int firmware = 0;       // the release number's hexadecimal digits read as decimal (0x0102: 102)
    };

    // Every HID device of the controller's maker with `productId` present now, in the order of
    // their instance ids (0: none at all).
    std::vector<Found> controllers (int productId);

    // Whether two interface paths name the same device: Windows compares them without regard to case.
    bool sameNode (const std::string& a, const std::string& b);

    // errno for what Windows said of an open, a read or a write: ENODEV for a device that has gone,
    // EACCES when this user may not open it, EBUSY when it is opened exclusively by another, EIO else.
    int errnoFor (DWORD error);

    // Opens the device at `path` for reading and writing reports, overlapped; INVALID_HANDLE_VALUE
    // with `error` (errno) when it cannot.
    HANDLE openForReports (const std::string& path, int& error);

    // The claim on one controller: a named mutex of the device instance, in the machine's global
    // namespace, that every updater asks for and that Windows lets go of when its holder ends in
    // any way. Windows' HID class shares a device's reports among every program that opens it, so
    // the claim is what keeps a second updater away, as the node's advisory lock does on Linux.
    class Claim
    {
    public:
        // The claim, or none with `error` EBUSY when another updater (in this process or another)
        // holds it.
        static std::unique_ptr<Claim> take (const std::string& instance, int& error);

        // Whether another updater holds the claim, seen without taking it.
        static bool isHeld (const std::string& instance);

        ~Claim();
        Claim (const Claim&) = delete;
        Claim& operator= (const Claim&) = delete;

    private:
        explicit Claim (HANDLE held) : mutex (held) {}
        const HANDLE mutex;
    };

    // The controllers as they come and go, looked at on the message thread every `pollInterval`:
    // Windows tells a console program of no device arrival without a window of its own, and an
    // update notices a controller gone at once through its reads. `changed` gets the controllers
    // present at each look.
    class Watch
    {
    public:
        static constexpr int pollIntervalMs = 250;

        Watch (int productId, std::function<void (const std::vector<Found>& present)> changed);
        ~Watch();

        Watch (const Watch&) = delete;
        Watch& operator= (const Watch&) = delete;

    private:
        struct Timer;
        std::unique_ptr<Timer> timer;
    };
}
