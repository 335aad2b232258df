#include "Flash.h"

#include "CommandError.h"
#include "ControllerUpdate.h"
#include "EventLoop.h"
#include "FlashBench.h"
#include "FlashRun.h"
#include "ControllerList.h"
#include "QuitSignals.h"
#include "UpdateFile.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int longestWaitSeconds = 24 * 60 * 60;

    // How long the last words may take to be written after a quit, before the command ends without
    // them: a terminal paused with Ctrl+S must not keep a stopped command from ending.
    constexpr auto outputAfterQuit = std::chrono::seconds (2);

    struct Options
    {
        std::string file;
        int waitSeconds = 0;
        std::string device;   // as given; empty: the first free one
        bool all = false;
        bool watch = false;
        bool reflash = false;
        bool downgrade = false;
        bool json = false;
    };

    // A wait of digits only (strtol would take " 5", "+5" and "5s" too), up to the longest; none
    // for anything else.
    std::optional<int> wholeSeconds (const std::string& value)
    {
        if (value.empty() || value.find_first_not_of ("0123456789") != std::string::npos)
            return std::nullopt;

        long seconds = 0;
        for (const char digit : value)
            seconds = std::min (seconds * 10 + (digit - '0'), (long) longestWaitSeconds + 1);

        if (seconds > longestWaitSeconds)
            return std::nullopt;

        return (int) seconds;
    }

    // Why the command line cannot be taken, in the words the usage uses; none when it can.
    std::optional<std::string> parse (const std::vector<std::string>& arguments, Options& options)
    {
        bool waitGiven = false;

        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            if ((argument == "--wait" || argument == "--device") && i + 1 == arguments.size())
                return argument + (argument == "--wait" ? " needs SECONDS after it" : " needs a NODE after it");

            if (argument == "--wait")
            {
                if (std::exchange (waitGiven, true))
                    return "--wait is given twice";

                const auto& value = arguments[++i];
                const auto seconds = wholeSeconds (value);

                if (! seconds)
                    return "--wait takes whole seconds from 0 to " + std::to_string (longestWaitSeconds) + ", not \"" + value + "\"";

                options.waitSeconds = *seconds;
            }
            else if (argument == "--device")
            {
                // An empty node would mean the first free controller; one that begins with a dash
                // is an option the node was forgotten before.
                if (! options.device.empty())
                    return "--device is given twice";

                const auto& value = arguments[++i];

                if (value.empty())
                    return "--device takes a NODE, not an empty name";

                if (value[0] == '-')
                    return "--device takes a NODE, not the option \"" + value + "\"";

                options.device = value;
            }
            else if (argument == "--all")
                options.all = true;
            else if (argument == "--watch")
                options.watch = true;
            else if (argument == "--reflash")
                options.reflash = true;
            else if (argument == "--downgrade")
                options.downgrade = true;
            else if (argument == "--json")
                options.json = true;
            else if (argument.rfind ("-", 0) == 0)
                return "flash has no option \"" + argument + "\"";
            else if (! options.file.empty())
                return "flash takes one FILE, not both \"" + options.file + "\" and \"" + argument + "\"";
            else
                options.file = argument;
        }

        if (options.file.empty())
            return "flash needs the update FILE";

        if (options.all && ! options.device.empty())
            return "--device and --all do not go together: one names a controller, the other takes every one";

        if (options.watch && ! options.all)
            return "--watch goes only with --all";

        if (options.watch && waitGiven)
            return "--wait and --watch do not go together: a watch ends only with Ctrl+C";

        return std::nullopt;
    }

    // The controller at --device, or the first free one: as the window takes it, through the same
    // device link, waiting up to --wait for one that can be taken (and, whatever --wait says, for
    // one that udev is still setting up: it is there).
    class OneController : public FlashSession
    {
    public:
        OneController (FlashRun& run, const std::string& device) : flash (run), asGiven (device) {}

        int run() override
        {
            update = std::make_unique<ControllerUpdate> (flash.platform, asGiven.empty() ? "" : controllerNodeNamed (asGiven), [] {});

            if (! update->isPresent() && flash.waitSeconds > 0)
                flash.report.say ("waiting up to " + std::to_string (flash.waitSeconds) + " s for the QTX-44 to be plugged in");

            const auto deadline = Clock::now() + std::chrono::seconds (flash.waitSeconds);

            {
                const WakeUp atDeadline (deadline);
                runLoopUntil ([&]
                {
                    return quitting || update->isPresent() || (Clock::now() >= deadline && ! update->isSettingUp());
                });
            }

            if (! update->isPresent() || quitting)
                return noneTaken();

            const auto held = update->held();

            if (const auto verdict = leaveForItsFirmware (flash, held.firmware))
            {
                const auto index = flash.report.found ({ held.node, held.usbPort, held.firmware, {}, verdict->reason });
                flash.report.leftForItsFirmware (index, verdict->ending, held.firmware, verdict->reason);
                return end();
            }

            const auto index = flash.report.found (held);

            {
                const auto inhibitor = flash.platform.makeSleepInhibitor (nullptr);
                const SleepHold hold (*inhibitor, Flash::toolName, [this] (const std::string& line) { flash.report.noteOnce (line); });
                update->start (flash.plan, flash.timeouts, flash.report, index);
                runLoopUntil ([this] { return update->hasEnded(); });
            }

            flash.report.outcome (index, update->outcome());
            return end();
        }

        bool quit (bool atOnce) override
        {
            quitting = true;
            return update != nullptr && update->stop (atOnce);
        }

        // One update, which goes on to its end: after it the command ends anyway.
        void hangUp() override {}

        bool isUpdating() const override { return update != nullptr && update->isRunning(); }

    private:
        // Each controller that could not be taken is told of, and why none was.
        int noneTaken()
        {
            const auto refused = update->refused();

            std::vector<FlashReport::Controller> notTaken;

            if (update->isPresent())
                notTaken.push_back (update->heldButNotBegun());

            for (const auto& controller : refused)
                notTaken.push_back (shownAs (controller));

            for (const auto& as : notTaken)
                flash.report.leftAlone (flash.report.found (as), FlashReport::Ending::skipped, as.state, as.reason);

            const std::string tool = Flash::toolName;

            if (const auto denied = firstDenied (refused); denied.error != 0)
                flash.report.problem (tool + ": " + deniedDiagnostic (denied));
            else if (notTaken.empty())
                flash.report.problem (tool + ": " + noneFound (flash, quitting, asGiven));

            return end();
        }

        int end()
        {
            const int status = flashExitStatus (flash.report.counts(), quitting);
            flash.report.summary (status);
            return status;
        }

        FlashRun& flash;
        const std::string asGiven;
        std::unique_ptr<ControllerUpdate> update;
        bool quitting = false;
    };
}

int flashExitStatus (const FlashReport::Counts& counts, bool waitStopped)
{
    const int done = counts.complete + counts.upToDate;
    // A plug that left before anything was sent to it is as it was: on a line, a controller that
    // restarts into its new firmware leaves so, and comes back as a plug of its own.
    const int stayed = counts.found - counts.gone;

    if (counts.found == 0)
        return waitStopped ? Flash::failed : Flash::noController;

    if (counts.failed + counts.stopped > 0)
        return Flash::failed;

    if (counts.newer > 0)
        return Flash::newerFirmware;

    if (done > 0 && done == stayed)
        return Flash::complete;

    if (done == 0)
        return Flash::noController;

    return Flash::failed;
}

std::optional<FirmwareVerdict> leaveForItsFirmware (const FlashRun& run, int firmware)
{
    // A version not known says nothing against the update.
    if (firmware < 0 || firmware < run.updateVersion)
        return std::nullopt;

    const auto file = firmwareVersionText (run.updateVersion);

    if (firmware == run.updateVersion)
    {
        if (run.reflash)
            return std::nullopt;

        return FirmwareVerdict { FlashReport::Ending::upToDate, "it carries the update file's firmware " + file + " already; --reflash installs it again" };
    }

    if (run.downgrade)
        return std::nullopt;

    return FirmwareVerdict { FlashReport::Ending::newer,
                             "its firmware " + firmwareVersionText (firmware) + " is newer than the update file's " + file
                                 + "; --downgrade installs the older one" };
}

std::string noneFound (const FlashRun& run, bool stopped, const std::string& at)
{
    const auto where = at.empty() ? std::string() : " at " + at;

    if (stopped)
        return "stopped before a QTX-44 was found" + where;

    if (run.waitSeconds > 0)
        return "no QTX-44 found" + where + " within " + std::to_string (run.waitSeconds) + " s";

    return "no QTX-44 found" + where;
}

void runLoopUntil (const std::function<bool()>& done)
{
    while (! done())
        EventLoop::dispatchNext();
}

namespace Flash
{
const char* const usage = "qtx-updtool flash [--device NODE | --all [--watch]] [--wait SECONDS] [--reflash] [--downgrade] [--json] FILE";
const char* const options =
    "  --wait       wait up to SECONDS (whole seconds, at most 86400) for a controller to be plugged in\n"
    "               or let go of; with --all, update every one plugged in meanwhile too; not with --watch\n"
#ifdef _WIN32
    "  --device     update the controller at NODE (its device path as `list` shows it, \\\\?\\hid#...)\n"
    "               rather than the first free one; not with --all\n"
#else
    "  --device     update the controller at NODE (hidraw3, /dev/hidraw3, or a link to it such as a udev\n"
    "               rule's SYMLINK) rather than the first free one; not with --all\n"
#endif
    "  --all        update every free controller at once, each as soon as it can be taken\n"
    "  --watch      with --all: update each controller as it is plugged in, once per plug, until Ctrl+C\n"
    "  --reflash    update a controller that carries the update file's firmware already, which is\n"
    "               otherwise left alone as up to date\n"
    "  --downgrade  update a controller whose firmware is newer than the update file's, which is\n"
    "               otherwise left alone as newer\n"
    "  --json       write one JSON object per line to stdout (events found, progress, outcome, summary;\n"
    "               error when the command cannot begin)\n"
    "  A controller left alone is sent nothing.\n"
#ifdef _WIN32
    "  Ctrl+C, Ctrl+Break, closing the console window, a log-off or a shut-down stop every update: each\n"
    "  controller is told to finish first. Windows holds off no sleep chosen by the user or a closed lid.\n"
#endif
    "exit status of flash:\n"
    "  0  every controller found took the update or carried its firmware already (one that left\n"
    "     before anything was sent to it counts for nothing)\n"
    "  1  an update failed or was stopped, a controller found could not be updated while others were,\n"
    "     or a wait or a watch was stopped by Ctrl+C before any controller was found\n"
    "  2  bad usage, or the file is not a valid update file\n"
    "  3  no controller could be updated: none found, in use, may not be opened, or gone\n"
    "  4  no update failed, but a controller carries newer firmware than the file and was left alone\n"
    "     (see --downgrade)\n";

int run (const std::vector<std::string>& arguments, Platform& platform, const TransferTimeouts& timeouts, const Output& output)
{
    static_assert (badUsage == CommandError::exitStatus);
    Options chosen;
    const CommandError::Output refusal { output.out, output.err, CommandError::wantsJson (arguments) };

    if (const auto wrong = parse (arguments, chosen))
        return CommandError::usage (refusal, *wrong);

    UpdateFile::Sections sections;
    UpdateFile::Image image;
    const auto checked = UpdateFile::checkFile (chosen.file, UpdateFile::modelTag, sections, &image);

    if (! UpdateFile::isUsable (checked))
        return CommandError::invalidFile (refusal, chosen.file + ": not a valid update file: " + checked.failure);

    Printer printer ({ output.out, output.err, output.diagnostics });
    const auto layout = chosen.watch ? FlashReport::Layout::watch : chosen.all ? FlashReport::Layout::several : FlashReport::Layout::one;
    FlashReport report (printer, layout, chosen.json, output.terminal, checked.version);

    // The device links report on the message loop of this thread.
    const juce::ScopedJuceInitialiser_GUI messageLoop;
    FlashRun flash { platform, makeTransferPlan (checked.version, (std::uint32_t) checked.payloadSize, sections, image.bytes.get()),
                     timeouts, report, checked.version, chosen.waitSeconds, chosen.reflash, chosen.downgrade };
    std::unique_ptr<FlashSession> session;

    if (chosen.all)
        session = std::make_unique<FlashBench> (flash, chosen.watch);
    else
        session = std::make_unique<OneController> (flash, chosen.device);

    bool quit = false;
    int status = failed;

    {
        const QuitSignals signals ([&] (int signal)
        {
            // A terminal that goes away is no reason to cut an update short; but with nobody left
            // to watch, no new one begins.
            if (signal == hangUpSignal && session->isUpdating())
            {
                report.note ("hang-up: the update under way goes on to its end; then the command ends, and takes no new controller");
                session->hangUp();
                return;
            }

            // A controller that has every byte is only writing its flash: the first stop lets it
            // answer its finish, and a second does not wait.
            const bool atOnce = std::exchange (quit, true);

            if (session->quit (atOnce))
                report.note ("stopping: the controller has every byte of the update; waiting up to "
                             + std::to_string ((timeouts.finishLimit + 999) / 1000) + " s for its answer to the finish (Ctrl+C again stops at once)");
        });

        status = session->run();
    }

    // What is left to say is written, however long a paused reader takes; after a quit, only for a
    // moment: the controllers are safe, and the command ends.
    printer.flush (quit ? std::chrono::duration_cast<std::chrono::milliseconds> (outputAfterQuit) : std::chrono::milliseconds::max());
    return status;
}
}
