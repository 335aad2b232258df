#include "Flash.h"

#include "ControllerLink.h"
#include "ControllerList.h"
#include "EventLoop.h"
#include "FlashReport.h"
#include "HidCtrl.h"
#include "QuitSignals.h"
#include "UpdateFile.h"
#include "UpdateTransfer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <list>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int longestWaitSeconds = 24 * 60 * 60;

    // How often a bench that waits for its first controller looks again.
    constexpr int listInterval = 100;

    struct Options
    {
        std::string file;
        int waitSeconds = 0;
        std::string device;   // empty: the first free one
        bool all = false;
        bool json = false;
    };

    bool parse (const std::vector<std::string>& arguments, Options& options)
    {
        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];
            const bool hasValue = i + 1 < arguments.size();

            if (argument == "--wait" && hasValue)
            {
                const auto& value = arguments[++i];
                char* end = nullptr;
                const long seconds = std::strtol (value.c_str(), &end, 10);

                if (value.empty() || *end != '\0' || seconds < 0 || seconds > longestWaitSeconds)
                    return false;

                options.waitSeconds = (int) seconds;
            }
            else if (argument == "--device" && hasValue && options.device.empty())
                options.device = arguments[++i];
            else if (argument == "--all")
                options.all = true;
            else if (argument == "--json")
                options.json = true;
            else if (argument.rfind ("-", 0) == 0 || ! options.file.empty())
                return false;
            else
                options.file = argument;
        }

        return ! options.file.empty() && ! (options.all && ! options.device.empty());
    }

    // One controller's update: its own device link, claim and worker. The device events go to the
    // worker while it runs; before that nobody needs them (the presence is read from the facade).
    class Update : public HidHandler
    {
    public:
        Update (Platform& platform, const std::string& onlyNode)
            : ctrl ([&platform, onlyNode] { return platform.makeHidAccess (onlyNode); }), link (ctrl)
        {
            ctrl.initialize (this, 1);
        }

        ~Update()
        {
            if (worker.joinable())
                worker.join();

            ctrl.finalize();
        }

        void removalCallBack() override
        {
            if (running)
                link.presenceChanged (TransferLink::Event::removed);
        }

        void matchingCallBack() override
        {
            if (running)
                link.presenceChanged (TransferLink::Event::arrived);
        }

        void inputCallBack() override
        {
            if (running)
                link.reportReceived (ctrl.getData(), ctrl.getLength());
        }

        void deniedCallBack() override {}

        bool isPresent() const { return ctrl.getState() != HID_STATE_ABSENT; }

        // The controller as the report shows it, `listed` as it was found.
        FlashReport::Controller describe (const ControllerEntry& listed) const
        {
            const auto& held = ctrl.getHeld();

            if (isPresent())
                return { held.node, held.usbPort, ctrl.getVersion(), {}, {} };

            // Taken by another program, or gone, between the list and the claim.
            const auto& denied = ctrl.getDenied();
            auto left = leftAlone (listed);

            if (denied.error != 0)
                left.leftAlone = denied.inUse() ? stateName (ControllerEntry::State::inUse) : stateName (ControllerEntry::State::mayNotOpen);
            else
                left.leftAlone = "gone";

            left.reason = reasonFor (left.leftAlone);
            return left;
        }

        // A controller found that is not to be updated.
        static FlashReport::Controller leftAlone (const ControllerEntry& listed)
        {
            return { listed.node, listed.usbPort, listed.firmware, stateName (listed.state), reasonFor (stateName (listed.state)) };
        }

        // Runs the update on a worker thread of its own; `ended` is called there at its end.
        void start (const TransferPlan& checked, const TransferTimeouts& timeouts, FlashReport& report, std::size_t index,
                    std::function<void()> ended)
        {
            plan = checked;
            plan.controllerVersion = ctrl.getVersion();
            running = true;
            begun = true;

            worker = std::thread ([this, &timeouts, &report, index, ended = std::move (ended)]
            {
                const auto began = Clock::now();
                UpdateTransfer transfer (link, plan, timeouts, [&report, index] (const std::string& line) { report.diagnostic (index, line); },
                                         [&report, index] (const TransferProgress& progress) { report.progress (index, progress); });
                transfer.run();
                result = { transfer.outcome(), transfer.failureCause(), transfer.controllerTookHeader(), Clock::now() - began };
                ended();
            });
        }

        bool hasBegun() const { return begun; }

        // Once it has ended.
        const FlashReport::Result& outcome()
        {
            worker.join();
            running = false;
            return result;
        }

        HidCtrl ctrl;
        ControllerLink link;

    private:
        static std::string reasonFor (const std::string& state)
        {
            if (state == stateName (ControllerEntry::State::inUse))
                return "another program has claimed it";

            if (state == stateName (ControllerEntry::State::mayNotOpen))
                return "this user may not open it; install the udev rule 70-qtx44.rules (see README)";

            return "it left before it could be taken";
        }

        bool running = false;   // on the message thread only
        bool begun = false;
        TransferPlan plan;
        std::thread worker;
        FlashReport::Result result;   // written by the worker, read once it has been joined
    };

    // What to say of a controller that cannot be updated, when no other is.
    std::string whyNone (const Update& update, const std::string& device)
    {
        const auto& denied = update.ctrl.getDenied();

        if (denied.error != 0)
            return deniedDiagnostic (denied);

        return device.empty() ? "no QTX-44 found" : "no QTX-44 found at " + device;
    }
}

namespace Flash
{
const char* const usage = "qtx-updtool flash [--wait SECONDS] [--device NODE | --all] [--json] FILE";
const char* const options = "  --wait     wait up to SECONDS (at most 86400) for a controller to be plugged in\n"
                            "  --device   update the controller at NODE (such as /dev/hidraw3) rather than the first free one\n"
                            "  --all      update every free controller at once\n"
                            "  --json     write one JSON object per line to stdout (events found, progress, outcome)\n";

int run (const std::vector<std::string>& arguments, Platform& platform, const TransferTimeouts& timeouts, const Output& output)
{
    Options chosen;

    if (! parse (arguments, chosen))
    {
        output.err << "usage: " << usage << "\n" << options;
        return badUsage;
    }

    UpdateFile::Sections sections;
    UpdateFile::Image image;
    const auto checked = UpdateFile::checkFile (chosen.file, UpdateFile::modelTag, sections, &image);

    if (! UpdateFile::isUsable (checked))
    {
        output.err << toolName << ": " << chosen.file << ": not a valid update file: " << checked.failure << "\n";
        return badUsage;
    }

    const auto plan = makeTransferPlan (checked.version, (std::uint32_t) checked.payloadSize, sections, image.bytes.get());
    auto& people = chosen.json ? output.err : output.out;

    // The device links report on the message loop of this thread.
    const juce::ScopedJuceInitialiser_GUI messageLoop;
    std::list<Update> updates;   // in the order of `found`, the free ones
    bool quit = false, updating = false;
    FlashReport report ({ output.out, output.err, output.terminal, output.diagnostics }, chosen.json, chosen.all, checked.version);

    const QuitSignals signals ([&] (int signal)
    {
        // A terminal that goes away is no reason to cut an update short.
        if (signal == SIGHUP && updating)
        {
            report.note ("hang-up ignored: the update goes on to its end");
            return;
        }

        quit = true;

        for (auto& update : updates)
            update.link.stop();
    });

    const auto deadline = Clock::now() + std::chrono::seconds (chosen.waitSeconds);
    auto waiting = [&] { return ! quit && Clock::now() < deadline; };
    std::vector<ControllerEntry> found;

    if (chosen.all)
    {
        // A bench may wait for its first controller; every free one there then is taken.
        found = listControllers();

        if (found.empty() && chosen.waitSeconds > 0)
            people << "waiting up to " << chosen.waitSeconds << " s for a QTX-44 to be plugged in" << std::endl;

        while (found.empty() && waiting())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (listInterval);
            found = listControllers();
        }

        for (const auto& controller : found)
            if (controller.state == ControllerEntry::State::free)
                updates.emplace_back (platform, controller.node);
    }
    else
    {
        auto& update = updates.emplace_back (platform, chosen.device);

        if (! update.isPresent() && chosen.waitSeconds > 0)
            people << "waiting up to " << chosen.waitSeconds << " s for the QTX-44 to be plugged in" << std::endl;

        while (! update.isPresent() && waiting())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    if (quit)
        return failed;

    const bool any = std::any_of (updates.begin(), updates.end(), [] (const Update& update) { return update.isPresent(); });

    if (! chosen.all && ! any)
    {
        output.err << toolName << ": " << whyNone (updates.front(), chosen.device) << "\n";
        return noController;
    }

    // Each controller found is told of, in the order of the bus; one taken from a list is described
    // as it was listed.
    std::vector<std::pair<Update*, std::size_t>> taken;
    auto update = updates.begin();

    for (const auto& controller : found)
    {
        if (controller.state != ControllerEntry::State::free)
        {
            report.found (Update::leftAlone (controller));
            continue;
        }

        taken.emplace_back (&*update, report.found (update->describe (controller)));

        // One that could not be taken after all is let go of: it is not to be taken later.
        if (! update->isPresent())
            update->ctrl.finalize();

        ++update;
    }

    if (! chosen.all)
        taken.emplace_back (&updates.front(), report.found (updates.front().describe ({})));

    if (! any)
    {
        output.err << toolName << ": " << (found.empty() ? "no QTX-44 found" : "no QTX-44 could be updated") << "\n";

        if (! found.empty())
            report.summary();

        return noController;
    }

    // One lock for the whole run, from the first update's start to the last one's end.
    updating = true;
    std::atomic<int> running { 0 };

    {
        const auto inhibitor = platform.makeSleepInhibitor (nullptr);
        const SleepHold held (*inhibitor, toolName, [&report] (const std::string& line) { report.note (line); });

        for (auto& [taking, index] : taken)
        {
            if (! taking->isPresent())
                continue;

            ++running;
            taking->start (plan, timeouts, report, index, [&running]
            {
                --running;
                juce::MessageManager::callAsync ([] {});   // wakes the loop below
            });
        }

        while (running > 0)
            EventLoop::dispatchNext();
    }

    updating = false;

    // A controller left alone is one not updated.
    bool allComplete = taken.size() == found.size() || ! chosen.all;

    for (auto& [taking, index] : taken)
    {
        if (! taking->hasBegun())
        {
            allComplete = false;
            continue;
        }

        const auto& result = taking->outcome();
        report.outcome (index, result);
        allComplete = allComplete && result.outcome == UpdateTransfer::Outcome::complete;
    }

    report.summary();
    return allComplete ? complete : failed;
}
}
