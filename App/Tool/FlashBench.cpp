/*
 * Runs many updates side by side on one message loop. A plug reported by the arrivals becomes an
 * entry in the list that goes from waiting to updating to ended, or straight to ended when it is
 * left alone. Callbacks from the device links and from the arrivals only look at an entry, begin
 * it or mark it ended; the loop in run then collects the results, ends the taking of controllers
 * and lets go of the device links. The loop ends once no more are taken, none waits and none runs.
 */
#include "FlashBench.h"

#include "EventLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace
{
    using Ending = FlashReport::Ending;
}

FlashBench::FlashBench (FlashRun& run, bool watching) : flash (run), watch (watching)
{
}

int FlashBench::run()
{
    // Made before the arrivals start, because begin dereferences it as soon as a first controller
    // can be taken.
    inhibitor = flash.platform.makeSleepInhibitor (nullptr);
    arrivals.emplace ([this] (const ControllerPlugs::Plug& seen) { plugged (seen); }, [this] (const std::string& syspath) { unplugged (syspath); });
    arrivals->start();

    if (watch)
        flash.report.say ("updating each QTX-44 as it is plugged in; Ctrl+C ends");
    else if (flash.waitSeconds > 0)
        flash.report.say ("updating every QTX-44 plugged in within " + std::to_string (flash.waitSeconds) + " s; Ctrl+C ends the wait sooner");

    // With a wait of 0 the deadline has passed by the first check, so taking ends on the first
    // pass; updates already begun still run to their end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (flash.waitSeconds);
    std::optional<WakeUp> atDeadline;
    if (! watch)
        atDeadline.emplace (deadline);

    runLoopUntil ([&]
    {
        // Ended updates are recorded before the deadline is looked at; the second collect lets go
        // of the links of plugs that stopTaking has just left, as this pass may be the last.
        collect();

        if (taking && (quitting || hungUp || (! watch && std::chrono::steady_clock::now() >= deadline)))
            stopTaking();

        collect();
        return isDone();
    });

    const auto counted = flash.report.counts();

    if (counted.found == 0)
        flash.report.problem (std::string (Flash::toolName) + ": " + noneFound (flash, quitting));

    const int status = flashExitStatus (counted, quitting);
    flash.report.summary (status);
    return status;
}

// Only sets the flag for plugs still waiting: the next pass of the loop leaves them through
// stopTaking. The loop does not break at the first true, since stop has to reach each running
// update.
bool FlashBench::quit (bool atOnce)
{
    quitting = true;
    bool letFinish = false;

    for (auto& plug : plugs)
        if (plug.stage == Plug::Stage::updating && plug.update->stop (atOnce))
            letFinish = true;

    return letFinish;
}

void FlashBench::plugged (const ControllerPlugs::Plug& seen)
{
    // The callback below keeps a reference to this entry, which holds because a std::list never
    // moves its elements when others are added.
    auto& plug = plugs.emplace_back();
    plug.seen = seen;

    if (leaveForItsFirmware (plug, { seen.node, seen.usbPort, seen.firmware, {}, {} }))
        return;

    plug.update = std::make_unique<ControllerUpdate> (flash.platform, seen.node, [this, &plug] { look (plug); });
    look (plug);
}

// Only a waiting plug is left here. One that is updating gets its ending from its own outcome, and
// an ended one with the same syspath, from an earlier plug, stays as it was recorded.
void FlashBench::unplugged (const std::string& syspath)
{
    for (auto& plug : plugs)
        if (plug.stage == Plug::Stage::waiting && plug.seen.syspath == syspath)
            leave (plug, true);
}

void FlashBench::look (Plug& plug)
{
    if (plug.stage != Plug::Stage::waiting)
        return;

    // A callback can come after a quit but before the loop has run stopTaking; nothing may begin
    // in between.
    if (quitting)
    {
        leave (plug);
        return;
    }

    if (plug.update->isPresent())
    {
        begin (plug);
        return;
    }

    const auto& refused = plug.update->refused();

    // Nothing to wait for: it has gone, or is no controller to take after all.
    if (refused.empty())
    {
        leave (plug);
        return;
    }

    // One that udev still sets up is told of once udev has finished: it is usually free by then.
    if (refused.front().settingUp())
        return;

    // The plug stays waiting after this, so a later callback can still begin it once it is free.
    // When taking has ended there is no later chance, and it is left now.
    tell (plug, shownAs (refused.front()));

    if (! taking)
        leave (plug);
}

bool FlashBench::leaveForItsFirmware (Plug& plug, const FlashReport::Controller& as)
{
    // The leading :: is needed: without it the name would find this member instead of the free
    // function that compares the versions.
    const auto verdict = ::leaveForItsFirmware (flash, as.firmware);

    if (! verdict)
        return false;

    const auto index = tell (plug, { as.node, as.usbPort, as.firmware, FlashReport::nameOf (verdict->ending), verdict->reason });
    flash.report.leftForItsFirmware (index, verdict->ending, as.firmware, verdict->reason);
    plug.stage = Plug::Stage::ended;
    return true;
}

void FlashBench::begin (Plug& plug)
{
    // Its firmware as read now that it is taken: one that another updater held may have had its
    // update from it.
    const auto held = plug.update->held();

    if (leaveForItsFirmware (plug, held))
        return;

    const auto index = tell (plug, held);

    // The first update to run takes the sleep hold, and collect drops it when the count is back at
    // 0, so updates that overlap share one hold.
    if (running++ == 0)
        holding.emplace (*inhibitor, Flash::toolName, [this] (const std::string& line) { flash.report.noteOnce (line); });

    plug.update->start (flash.plan, flash.timeouts, flash.report, index);
    plug.stage = Plug::Stage::updating;
}

void FlashBench::leave (Plug& plug, bool gone)
{
    // Told of as it was last seen: held (a quit came first), refused, or, with neither, gone.
    const auto& update = *plug.update;
    const auto& refused = update.refused();
    const auto& seen = plug.seen;
    // Neither held nor refused means the node is no longer there, even if no unplug was reported;
    // ENODEV then stands for the refusal.
    gone = gone || (! update.isPresent() && refused.empty());
    const auto last = update.isPresent() ? update.heldButNotBegun()
                                         : shownAs (refused.empty() ? DeniedNode { seen.node, ENODEV, seen.syspath, seen.usbPort, seen.firmware }
                                                                    : refused.front());
    const auto index = tell (plug, last);

    if (gone)
        flash.report.leftAlone (index, Ending::gone);
    else
        flash.report.leftAlone (index, Ending::skipped, last.state, last.reason);

    plug.stage = Plug::Stage::ended;
}

// A plug gets one number in the report, however often it is told of. Later details do not reach
// the report through here, which is why leave passes the last state and reason on to leftAlone.
std::size_t FlashBench::tell (Plug& plug, const FlashReport::Controller& as)
{
    if (! plug.shown)
        plug.shown = flash.report.found (as);

    return *plug.shown;
}

void FlashBench::stopTaking()
{
    taking = false;
    arrivals.reset();

    // One that udev still sets up was there in time: it is waited for, at most for udev's grace.
    for (auto& plug : plugs)
        if (plug.stage == Plug::Stage::waiting && (quitting || ! plug.update->isSettingUp()))
            leave (plug);
}

// The one place where a device link is destroyed while the loop runs. Reading shown is sound here
// because begin tells of a plug before it starts its update.
void FlashBench::collect()
{
    for (auto& plug : plugs)
    {
        if (plug.stage == Plug::Stage::updating && plug.update->hasEnded())
        {
            flash.report.outcome (*plug.shown, plug.update->outcome());
            plug.stage = Plug::Stage::ended;

            if (--running == 0)
                holding.reset();
        }

        // Its claim goes with its device link, which is not let go of inside its own callbacks.
        if (plug.stage == Plug::Stage::ended)
            plug.update.reset();
    }
}

bool FlashBench::isDone() const
{
    return ! taking && running == 0
           && std::none_of (plugs.begin(), plugs.end(), [] (const Plug& plug) { return plug.stage == Plug::Stage::waiting; });
}
