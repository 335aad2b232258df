/*
 * Ties one controller's callbacks, its transfer and the report together. Until start, arrivals,
 * removals and refusals call `changed`; while the worker runs, arrivals, removals and input go to
 * the link its transfer uses; after its end they are dropped. The worker hands its outcome over in
 * `result`, with `finished` as the sign that it is there.
 */
#include "ControllerUpdate.h"

#include "ControllerList.h"
#include "Diagnostics.h"
#include "UpdateTransfer.h"

#include <juce_events/juce_events.h>

#include <chrono>

ControllerUpdate::ControllerUpdate (Platform& platform, const std::string& onlyNode, std::function<void()> onChange)
    : ctrl ([&platform, onlyNode] { return platform.makeHidAccess (onlyNode); }), link (ctrl), changed (std::move (onChange))
{
    ctrl.initialize (this, 1);
}

ControllerUpdate::~ControllerUpdate()
{
    // The worker uses link, which is built on ctrl, so it must end before finalize. Nothing here
    // stops it: without an earlier stop, this waits for the transfer to run its course.
    if (worker.joinable())
        worker.join();

    ctrl.finalize();
}

bool ControllerUpdate::isSettingUp() const
{
    // Only the first refused controller counts: a later one that is being set up does not make
    // this true.
    const auto& waiting = refused();
    return ! waiting.empty() && waiting.front().settingUp();
}

FlashReport::Controller ControllerUpdate::held() const
{
    const auto& controller = ctrl.getHeld();
    return { controller.node, controller.usbPort, ctrl.getVersion(), stateName (ControllerEntry::State::free), {} };
}

FlashReport::Controller ControllerUpdate::heldButNotBegun() const
{
    auto controller = held();
    controller.reason = "the command was stopped before its update began";
    return controller;
}

void ControllerUpdate::start (const TransferPlan& checked, const TransferTimeouts& timeouts, FlashReport& report, std::size_t index)
{
    plan = checked;
    plan.controllerVersion = ctrl.getVersion();
    begun = true;

    // `timeouts` and `report` are captured by reference and must outlive the worker; `plan` is
    // this object's own copy.
    worker = std::thread ([this, &timeouts, &report, index]
    {
        const auto began = std::chrono::steady_clock::now();
        UpdateTransfer transfer (link, plan, timeouts, [&report, index] (const std::string& line) { report.diagnostic (index, line); },
                                 [this, &report, index] (const TransferProgress& progress)
                                 {
                                     if (progress.finishing)
                                         finishing = true;
                                     report.progress (index, progress);
                                 });
        transfer.run();
        result = { transfer.outcome(), transfer.failureCause(), transfer.controllerTookHeader(), std::chrono::steady_clock::now() - began };
        // Set after `result` is written, so whoever sees it true finds the result complete.
        finished = true;
        juce::MessageManager::callAsync ([] {});
    });
}

bool ControllerUpdate::stop (bool atOnce)
{
    if (! atOnce && finishing)
        return true;

    link.stop();
    return false;
}

const FlashReport::Result& ControllerUpdate::outcome()
{
    // A thread can be joined only once, so this may be called only once; the destructor then finds
    // nothing to join.
    worker.join();
    return result;
}

void ControllerUpdate::removalCallBack()
{
    if (isRunning())
        link.presenceChanged (TransferLink::Event::removed);
    else if (! begun)
        changed();
}

void ControllerUpdate::matchingCallBack()
{
    if (isRunning())
        link.presenceChanged (TransferLink::Event::arrived);
    else if (! begun)
        changed();
}

void ControllerUpdate::inputCallBack()
{
    if (isRunning())
        link.reportReceived (ctrl.getData(), ctrl.getLength());
}

void ControllerUpdate::deniedCallBack()
{
    if (! begun)
        changed();
}

FlashReport::Controller shownAs (const DeniedNode& refused)
{
    using State = ControllerEntry::State;

    if (refused.inUse())
        return { refused.node, refused.usbPort, refused.firmware, stateName (State::inUse), "another program has claimed it" };

    if (refused.mayNotOpen())
        return { refused.node, refused.usbPort, refused.firmware, stateName (State::mayNotOpen),
                 std::string ("this user may not open it; ") + accessAdvice() };

    if (refused.settingUp())
        return { refused.node, refused.usbPort, refused.firmware, stateName (State::settingUp), "udev has not finished setting it up" };

    // Reached when none of the three states holds.
    return { refused.node, refused.usbPort, refused.firmware, "gone", "it left before it could be taken" };
}
