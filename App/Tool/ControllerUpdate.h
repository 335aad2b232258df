#pragma once

#include "ControllerLink.h"
#include "FlashReport.h"
#include "HidCtrl.h"
#include "Platform.h"
#include "TransferTimeouts.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// One controller's update for qtx-updtool flash: a device link of its own (pinned to one node, or
// taking the first free controller), its claim, and a worker that runs the window's exchange.
// Until the update starts, `changed` hears of everything the link sees (a controller taken, one
// refused, one gone); while it runs, the worker does. Message thread only, but for the worker.
class ControllerUpdate : public HidHandler
{
public:
    // `onlyNode` ("/dev/hidraw3") pins it to that controller; empty, it takes the first free one.
    ControllerUpdate (Platform& platform, const std::string& onlyNode, std::function<void()> changed);

    // Waits for the worker, then lets go of the controller.
    ~ControllerUpdate();

    ControllerUpdate (const ControllerUpdate&) = delete;
    ControllerUpdate& operator= (const ControllerUpdate&) = delete;

    bool isPresent() const { return ctrl.getState() != HID_STATE_ABSENT; }

    // Those that cannot be taken yet, while none is held; the first in the order tried comes first.
    const std::vector<DeniedNode>& refused() const { return ctrl.getRefused(); }

    // Whether one that cannot be taken yet is only waiting for udev to finish with it.
    bool isSettingUp() const;

    // The controller held, as the report shows it.
    FlashReport::Controller held() const;

    // The controller held, when a quit came before its update began.
    FlashReport::Controller heldButNotBegun() const;

    // Runs the update on a worker thread of its own, as controller `index` of `report`. At its end
    // the message loop is woken.
    void start (const TransferPlan& checked, const TransferTimeouts& timeouts, FlashReport& report, std::size_t index);

    bool isRunning() const { return begun && ! finished; }
    bool hasEnded() const { return finished; }

    // Once it has ended.
    const FlashReport::Result& outcome();

    // Every wait of the update ends at once: the controller is told to finish. Once it has every
    // byte, only a stop `atOnce` does that: the answer to its finish is waited for, up to the finish
    // limit, and true says so.
    bool stop (bool atOnce);

private:
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void deniedCallBack() override;

    HidCtrl ctrl;
    ControllerLink link;
    const std::function<void()> changed;
    bool begun = false;                    // on the message thread only
    std::atomic<bool> finished { false };  // set by the worker as its last act
    std::atomic<bool> finishing { false }; // set by the worker once the controller has every byte
    TransferPlan plan;
    std::thread worker;
    FlashReport::Result result;   // written by the worker, read once it has been joined
};

// How a controller that cannot be taken is shown: its state ("in use", "may not be opened", "being
// set up", "gone") and why, in a few words.
FlashReport::Controller shownAs (const DeniedNode& refused);
