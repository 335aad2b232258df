#pragma once

#include "HidAccess.h"
#include "HidHandler.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Presence of the controller as the facade sees it; callers only tell 0 from the rest.
enum HidState
{
    HID_STATE_ABSENT = 0,  // no controller held
    HID_STATE_PRESENT = 1, // a controller is held
    HID_STATE_WRITTEN = 2  // a controller is held and has been sent at least one report since it was found
};

// The device link as the update sees it: owns the platform layer, keeps the controller's
// presence, firmware version and last input report ready to be read, and passes every event on to
// its handler after it has updated those copies.
//
// Everything but setData runs on the message thread; setData may run on a worker thread at the same
// time, and never overlaps the release of the controller by a removal.
class HidCtrl : public HidHandler
{
public:
    using AccessFactory = std::function<std::unique_ptr<HidAccess>()>;

    // `makeAccess` gives the platform layer, anew at each initialize.
    explicit HidCtrl (AccessFactory makeAccess);
    virtual ~HidCtrl();

    HidCtrl (const HidCtrl&) = delete;
    HidCtrl& operator= (const HidCtrl&) = delete;

    // Starts the platform layer, which looks for the controller of `deviceType` (0: the update file
    // is not valid, 1: it is) and from then on reports its arrival, removal and input reports to
    // `handler`. False when another device link is already active in the process.
    bool initialize (HidHandler* handler, int deviceType);

    // Stops and destroys the platform layer; no event arrives afterwards. May be called repeatedly.
    void finalize();

    // One of the HID_STATE_ values.
    int getState() const;

    // The controller's firmware version as a decimal number (a release number of 0x0101 gives
    // 101, shown as 1.01); 0 when no controller is present.
    int getVersion() const;

    // The last input report, valid for getLength() bytes (at most 64) of its 256.
    const unsigned char* getData() const;
    int getLength() const;

    // Sends `length` bytes (at most 64) as one output report. False when no controller is present
    // (errno ENODEV) or the report could not be sent (errno tells why).
    bool setData (const unsigned char* data, unsigned int length);

    // The first controller present that may not be used (in use, or may not be opened), while none
    // is held; error 0 when there is none.
    DeniedNode getDenied() const;

    // Every controller present that cannot be taken yet, while none is held, in the order tried.
    const std::vector<DeniedNode>& getRefused() const;

    // Where the held controller is; an empty node while none is held.
    const HeldController& getHeld() const;

private:
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void deniedCallBack() override;

    bool deviceMatching();
    int deviceVersion();
    int deviceInput (unsigned char* dst, unsigned int length);
    bool deviceOutput (const unsigned char* data, unsigned int length);
    void setState (int state);

    const AccessFactory m_makeAccess;
    HidHandler* m_phandler = nullptr;
    std::unique_ptr<HidAccess> m_putil;
    std::atomic<int> m_state { HID_STATE_ABSENT };
    int m_version = 0;
    std::array<unsigned char, 256> m_data {};
    int m_length = 0;

    // Held while the presence state changes and while a report is sent, so that a send never uses
    // a platform layer or a device that a removal or finalize is letting go of.
    std::mutex m_lock;
};
