#pragma once

#include "ControllerPlugs.h"
#include "ControllerUpdate.h"
#include "FlashRun.h"
#include "SleepInhibitor.h"

#include <list>
#include <memory>
#include <optional>

// `qtx-updtool flash --all`: every controller of a bench is updated at once, each by its own device
// link and worker, as soon as it can be taken. The controllers present when it starts are taken;
// with --wait, those plugged in within the wait too; with --watch, each controller plugged in until
// Ctrl+C, once per plug. One that cannot be taken yet (another program holds it, this user may not
// open it yet, udev still sets it up) is taken the moment that changes, for as long as controllers
// are taken. The versions decide when it is seen and again when it is taken, its firmware read
// anew: another updater may have given it the file's firmware meanwhile. The sleep inhibitor is held
// while any update runs.
class FlashBench : public FlashSession
{
public:
    FlashBench (FlashRun& run, bool watch);

    int run() override;
    bool quit (bool atOnce) override;
    void hangUp() override { hungUp = true; }
    bool isUpdating() const override { return running > 0; }

private:
    struct Plug
    {
        enum class Stage { waiting, updating, ended };

        ControllerPlugs::Plug seen;
        std::unique_ptr<ControllerUpdate> update;   // until it has ended
        std::optional<std::size_t> shown;           // its number in the report, once told of
        Stage stage = Stage::waiting;
    };

    void plugged (const ControllerPlugs::Plug& seen);
    void unplugged (const std::string& syspath);
    // What to do with a waiting controller, from what its device link sees now.
    void look (Plug& plug);
    void begin (Plug& plug);
    // Left alone as it was last seen: skipped, or `gone`.
    void leave (Plug& plug, bool gone = false);
    // Left alone for its firmware, when the versions say so: true then.
    bool leaveForItsFirmware (Plug& plug, const FlashReport::Controller& as);
    std::size_t tell (Plug& plug, const FlashReport::Controller& as);
    // Ends the taking of controllers: at the end of the wait, or at a quit.
    void stopTaking();
    // Records each update that has ended, and lets go of the device links no longer needed.
    void collect();
    bool isDone() const;

    FlashRun& flash;
    const bool watch;
    std::list<Plug> plugs;   // every one seen, in the order seen
    std::optional<ControllerPlugs> arrivals;
    bool taking = true, quitting = false, hungUp = false;
    int running = 0;
    std::unique_ptr<SleepInhibitor> inhibitor;
    std::optional<SleepHold> holding;
};
