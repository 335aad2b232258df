/*
 * Carries out the flash command from its arguments to its exit status. run() parses the options,
 * checks the update file, and only then builds the report and a session: FlashBench for --all,
 * OneController otherwise. The session dispatches messages on the calling thread until its updates
 * have ended, while a signal handler may ask it to quit. Sessions share the plan, time-outs and
 * report through one FlashRun, and OneController turns the report's counts into the exit status
 * with flashExitStatus().
 */
#include "Flash.h"

#include "ControllerUpdate.h"
#include "EventLoop.h"
#include "FlashBench.h"
#include "FlashRun.h"
#include "ControllerList.h"
#include "QuitSignals.h"
#include "UpdateFile.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>

namespace
{
    using Clock = std::chrono::steady_clock;

    // One day, the 86400 of the usage text. The limit also lets the parsed long be cast to int
    // without loss.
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
        bool json = false;
    };

    // Fills options and returns false for anything malformed or contradictory; options may then be
    // partly filled and must not be used. The combinations are checked after the loop, so the
    // order of the arguments does not matter.
    bool parse (const std::vector<std::string>& arguments, Options& options)
    {
        bool waitGiven = false;

        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];
            // When --wait or --device comes last, without a value, its branch is passed over and
            // the test for a leading dash further down rejects it. A second --device ends there
            // too.
            const bool hasValue = i + 1 < arguments.size();

            if (argument == "--wait" && hasValue)
            {
                const auto& value = arguments[++i];
                char* end = nullptr;
                const long seconds = std::strtol (value.c_str(), &end, 10);

                // "12x" fails because end stops at the x. An empty value needs its own test, since
                // end then points at the terminator. A number too large for long comes back as
                // LONG_MAX or LONG_MIN and falls to the range tests.
                if (value.empty() || *end != '\0' || seconds < 0 || seconds > longestWaitSeconds)
                    return false;

                options.waitSeconds = (int) seconds;
                waitGiven = true;
            }
            else if (argument == "--device" && hasValue && options.device.empty())
                options.device = arguments[++i];
            else if (argument == "--all")
                options.all = true;
            else if (argument == "--watch")
                options.watch = options.all = true;
            else if (argument == "--reflash")
                options.reflash = true;
            else if (argument == "--json")
                options.json = true;
            else if (argument.rfind ("-", 0) == 0 || ! options.file.empty())
                return false;
            else
                options.file = argument;
        }

        // A watch has no end but Ctrl+C; reflashing is for a bench.
        return ! options.file.empty() && ! (options.all && ! options.device.empty()) && ! (options.watch && waitGiven)
               && ! (options.reflash && ! options.all);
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
            // The callback does nothing because the wait below asks for the state again after each
            // dispatched message.
            update = std::make_unique<ControllerUpdate> (flash.platform, asGiven.empty() ? "" : controllerNodeNamed (asGiven), [] {});

            if (! update->isPresent() && flash.waitSeconds > 0)
                flash.report.say ("waiting up to " + std::to_string (flash.waitSeconds) + " s for the QTX-44 to be plugged in");

            // With no --wait the deadline has passed at once, so the loop goes on only while a
            // controller is still being set up.
            const auto deadline = Clock::now() + std::chrono::seconds (flash.waitSeconds);

            {
                // runLoopUntil() looks at its condition only between messages. Without one
                // arriving at the deadline, a quiet loop would not notice that the time is up.
                const WakeUp atDeadline (deadline);
                runLoopUntil ([&]
                {
                    return quitting || update->isPresent() || (Clock::now() >= deadline && ! update->isSettingUp());
                });
            }

            // A quit can arrive in the same wait that takes a controller. No update is begun then,
            // and noneTaken() reports the controller as held but not begun.
            if (! update->isPresent() || quitting)
                return noneTaken();

            // The number found() gives ties the worker's progress and the outcome below to this
            // controller.
            const auto index = flash.report.found (update->held());

            {
                // The sleep hold covers just the transfer: it is let go at the end of this block,
                // before the outcome is reported. It refers to the inhibitor, so it is declared
                // after it and destroyed first.
                const auto inhibitor = flash.platform.makeSleepInhibitor (nullptr);
                const SleepHold held (*inhibitor, Flash::toolName, [this] (const std::string& line) { flash.report.note (line); });
                update->start (flash.plan, flash.timeouts, flash.report, index);
                // A quit does not break this loop. It asks the update to stop, and the loop waits
                // until the update has really ended, so that its outcome can be read.
                runLoopUntil ([this] { return update->hasEnded(); });
            }

            flash.report.outcome (index, update->outcome());
            return end();
        }

        void quit() override
        {
            // The flag is set whether or not there is an update: run() tests it while waiting, and
            // end() passes it to the exit status. Until run() has created the update there is
            // nothing to stop.
            quitting = true;

            if (update != nullptr)
                update->stop();
        }

        bool isUpdating() const override { return update != nullptr && update->isRunning(); }

    private:
        // Each controller that could not be taken is told of, and why none was.
        int noneTaken()
        {
            const auto refused = update->refused();

            std::vector<FlashReport::Controller> notTaken;

            // Present here means that a quit came after the controller was taken but before its
            // update began.
            if (update->isPresent())
                notTaken.push_back (update->heldButNotBegun());

            for (const auto& controller : refused)
                notTaken.push_back (shownAs (controller));

            // Each one is entered with found() first, since leftAlone() needs the number it
            // returns. This also makes it count in the exit status.
            for (const auto& as : notTaken)
                flash.report.leftAlone (flash.report.found (as), FlashReport::Ending::skipped, as.state, as.reason);

            const std::string tool = Flash::toolName;

            // A controller that may not be opened is explained before anything else. "No QTX-44
            // found" is said only when none was refused and nobody quit; one merely in use has
            // already been reported above.
            if (const auto denied = firstDenied (refused); denied.error != 0)
                flash.report.problem (tool + ": " + deniedDiagnostic (denied));
            else if (! quitting && refused.empty())
                flash.report.problem (tool + ": " + (asGiven.empty() ? "no QTX-44 found" : "no QTX-44 found at " + asGiven));

            return end();
        }

        // Both ways out of run() end here, so the status shown in the summary is the one returned.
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

// The order of the tests matters. Of 3 found, 2 complete and 1 up to date give complete; 2 found
// and both left alone give noController; 1 complete and 1 left alone give failed.
int flashExitStatus (const FlashReport::Counts& counts, bool waitStopped)
{
    const int done = counts.complete + counts.upToDate;

    // With none found, done equals found as well, so without this test first an empty run would
    // count as complete.
    if (counts.found == 0)
        return waitStopped ? Flash::failed : Flash::noController;

    if (done == counts.found)
        return Flash::complete;

    if (done + counts.failed + counts.stopped == 0)
        return Flash::noController;

    return Flash::failed;
}

// The condition is tested before the first dispatch, so a condition that already holds returns
// without waiting for a message.
void runLoopUntil (const std::function<bool()>& done)
{
    while (! done())
        EventLoop::dispatchNext();
}

namespace Flash
{
const char* const usage = "qtx-updtool flash [--wait SECONDS] [--device NODE | --all [--watch] [--reflash]] [--json] FILE";
const char* const options =
    "  --wait     wait up to SECONDS (at most 86400) for a controller to be plugged in or let go of;\n"
    "             with --all, update every one plugged in meanwhile too\n"
#ifdef _WIN32
    "  --device   update the controller at NODE (its device path as `list` shows it, \\\\?\\hid#...) rather\n"
    "             than the first free one\n"
#else
    "  --device   update the controller at NODE (hidraw3, /dev/hidraw3, or a link to it such as a udev\n"
    "             rule's SYMLINK) rather than the first free one\n"
#endif
    "  --all      update every free controller at once, each as soon as it can be taken\n"
    "  --watch    with --all: update each controller as it is plugged in, once per plug, until Ctrl+C\n"
    "  --reflash  with --all: update a controller plugged in during --wait or --watch even when it\n"
    "             carries the update file's firmware already\n"
    "  --json     write one JSON object per line to stdout (events found, progress, outcome, summary)\n"
#ifdef _WIN32
    "  Ctrl+C, Ctrl+Break, closing the console window, a log-off or a shut-down stop every update: each\n"
    "  controller is told to finish first. Windows holds off no sleep chosen by the user or a closed lid.\n"
#endif
    ;

int run (const std::vector<std::string>& arguments, Platform& platform, const TransferTimeouts& timeouts, const Output& output)
{
    Options chosen;

    if (! parse (arguments, chosen))
    {
        output.err (std::string ("usage: ") + usage + "\n" + options);
        return badUsage;
    }

    UpdateFile::Sections sections;
    UpdateFile::Image image;
    // The transfer plan is made from a raw pointer to the image's bytes. The image is declared
    // ahead of flash and session, and so outlives both.
    const auto checked = UpdateFile::checkFile (chosen.file, UpdateFile::modelTag, sections, &image);

    if (! UpdateFile::isUsable (checked))
    {
        output.err (std::string (toolName) + ": " + chosen.file + ": not a valid update file: " + checked.failure + "\n");
        return badUsage;
    }

    Printer printer ({ output.out, output.err, output.diagnostics });
    // Watch is tested first because --watch sets all too; the other way round it would get the
    // layout for several.
    const auto layout = chosen.watch ? FlashReport::Layout::watch : chosen.all ? FlashReport::Layout::several : FlashReport::Layout::one;
    FlashReport report (printer, layout, chosen.json, output.terminal, checked.version);

    // The device links report on the message loop of this thread.
    const juce::ScopedJuceInitialiser_GUI messageLoop;
    FlashRun flash { platform, makeTransferPlan (checked.version, (std::uint32_t) checked.payloadSize, sections, image.bytes.get()),
                     timeouts, report, checked.version, chosen.waitSeconds };
    // The session keeps a reference to flash, so it is declared after it and destroyed before it.
    std::unique_ptr<FlashSession> session;

    if (chosen.all)
        session = std::make_unique<FlashBench> (flash, chosen.watch, chosen.reflash);
    else
        session = std::make_unique<OneController> (flash, chosen.device);

    // Set by the signal handler and read after the session, where it decides whether the last
    // output may take as long as it needs or only two seconds.
    bool quit = false;
    int status = failed;

    {
        const QuitSignals signals ([&] (int signal)
        {
            // A terminal that goes away is no reason to cut an update short.
            if (signal == hangUpSignal && session->isUpdating())
            {
                report.note ("hang-up ignored: the update goes on to its end");
                return;
            }

            quit = true;
            session->quit();
        });

        // The handler refers to the session, which therefore exists before the signals are set up
        // and outlives them.
        status = session->run();
    }

    // What is left to say is written, however long a paused reader takes; after a quit, only for a
    // moment: the controllers are safe, and the command ends.
    printer.flush (quit ? std::chrono::duration_cast<std::chrono::milliseconds> (outputAfterQuit) : std::chrono::milliseconds::max());
    return status;
}
}
