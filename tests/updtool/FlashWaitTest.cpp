// qtx-updtool flash as benches and production lines run it: controllers plugged in one after
// another, held by another updater, still being set up by udev; a reader of its output that pauses;
// the names a bench gives its ports; JSON on every way the command ends; waits that cost nothing.
#include "FlashFixture.h"
#include "OrdinaryFileAccess.h"
#include "ToolProcess.h"

#include <csignal>

using namespace Faults;
using namespace FlashTesting;

// Every controller plugged in during the wait is updated, each as soon as it arrives, and the
// summary and the exit status tell of them all.
TEST_F (FlashTest, AllWithWaitUpdatesEveryControllerPluggedInDuringTheWait)
{
    plugInBench (3, false);
    OneAfterAnother plugging ({ benchDevices.begin(), benchDevices.end() }, { bench[0].get(), bench[1].get(), bench[2].get() });
    EndByHand operatorAtTheBench;

    const int status = flash (quick, { "--all", "--wait", "600" }, [&]
    {
        plugging.turn();
        operatorAtTheBench.when (plugging.allPlugged() && tookTheUpdate (0) && tookTheUpdate (1) && tookTheUpdate (2));
    });

    EXPECT_TRUE (operatorAtTheBench.endedDone()) << diagnosticText();
    EXPECT_EQ (status, Flash::complete) << errText();

    for (std::size_t index = 0; index < bench.size(); ++index)
    {
        SCOPED_TRACE ("controller " + std::to_string (index));
        EXPECT_EQ (streamOf (*bench[index]), standardStream);
        const auto row = "/dev/hidraw" + std::to_string (index) + "  1-" + std::to_string (index + 1) + "       " + benchFirmware (index) + "    1.01   complete";
        EXPECT_NE (outText().find (row), std::string::npos) << outText();
    }
}

namespace
{
    const CommandCase lateSetUpCases[] = {
        { "first_controller", {} },
        { "device", { "--device", "/dev/hidraw0" } },
        { "wait", { "--wait", "600" } },
        { "all", { "--all" } },
    };
}

class FlashLateSetUp : public FlashTest, public testing::WithParamInterface<CommandCase> {};

// A controller found while udev still sets it up (its node not yet opened to the desktop's user) is
// taken once udev has finished with it, not refused as one that may not be opened.
TEST_P (FlashLateSetUp, AControllerIsTakenOnceUdevHasFinishedWithIt)
{
    const OrdinaryFileAccess asDesktopUser;
    plugInBench (1, false);
    benchDevices[0]->plug (EmulatedController::Access::denied, EmulatedController::SetUp::late);

    // udev finishes once the command has looked at the bus.
    bool setUp = false;
    const int status = flash (quick, GetParam().arguments, [&]
    {
        if (! std::exchange (setUp, true))
            benchDevices[0]->finishSetUp();
    });

    EXPECT_TRUE (setUp) << "the command ended without waiting for udev";
    EXPECT_EQ (status, Flash::complete) << errText();
    EXPECT_EQ (streamOf (*bench[0]), standardStream);
    EXPECT_FALSE (said ("may not be opened")) << diagnosticText();
}

INSTANTIATE_TEST_SUITE_P (Commands, FlashLateSetUp, testing::ValuesIn (lateSetUpCases), nameOf);

namespace
{
    struct HeldCase
    {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::size_t> letGo;   // the order in which the other updater lets go of them
        std::vector<std::size_t> updated;
        bool endsByHand;                  // a bench's wait ends with Ctrl+C once all is done
    };

    void PrintTo (const HeldCase& c, std::ostream* out) { *out << c.name; }

    const HeldCase heldCases[] = {
        { "wait_takes_the_first_let_go_of", { "--wait", "600" }, { 0 }, { 0 }, false },
        { "wait_takes_the_last_as_well", { "--wait", "600" }, { 2 }, { 2 }, false },
        { "all_takes_each_as_it_is_let_go_of", { "--all", "--wait", "600" }, { 2, 0, 1 }, { 0, 1, 2 }, true },
    };
}

class FlashHeld : public FlashTest, public testing::WithParamInterface<HeldCase> {};

// Three controllers held by another updater: whichever it lets go of is taken at once, however many
// others it still holds, and only those let go of are sent anything.
TEST_P (FlashHeld, AControllerLetGoOfIsTakenAtOnce)
{
    const auto& c = GetParam();
    plugInBench (3);
    std::vector<std::unique_ptr<OtherUpdater>> holders;
    for (int index = 0; index < 3; ++index)
        holders.push_back (std::make_unique<OtherUpdater> ("/dev/hidraw" + std::to_string (index)));

    std::size_t letGo = 0;
    EndByHand operatorAtTheBench;

    const int status = flash (quick, c.arguments, [&]
    {
        // The next is let go of once the one before has been updated.
        if (letGo < c.letGo.size() && (letGo == 0 || tookTheUpdate (c.letGo[letGo - 1])))
            holders[c.letGo[letGo++]]->letGo();

        operatorAtTheBench.when (c.endsByHand
                                 && std::all_of (c.updated.begin(), c.updated.end(), [&] (std::size_t index) { return tookTheUpdate (index); }));
    });

    EXPECT_EQ (status, Flash::complete) << errText() << diagnosticText();
    for (std::size_t index = 0; index < bench.size(); ++index)
    {
        const bool updated = std::find (c.updated.begin(), c.updated.end(), index) != c.updated.end();
        EXPECT_EQ (streamOf (*bench[index]), updated ? standardStream : Stream {}) << "controller " << index;
    }
}

INSTANTIATE_TEST_SUITE_P (OtherUpdater, FlashHeld, testing::ValuesIn (heldCases),
                          [] (const testing::TestParamInfo<HeldCase>& info) { return std::string (info.param.name); });

// A terminal paused with Ctrl+S, or a pager nobody scrolls, soon takes no more output: the updates
// go on to their end meanwhile, and what could not be written comes once the reader reads again.
TEST_F (FlashTest, AReaderOfItsOutputThatPausesHoldsUpNoUpdate)
{
    plugInBench (3, true, UpdateFileNextToProgram::valid ("101", 24000, 12000, 3000));
    ToolProcess tool ({ "flash", "--all", updateFile->file.getFullPathName().toStdString() }, 4096);

    auto finished = [&] (std::size_t index)
    {
        const auto received = streamOf (*bench[index]);
        return ! received.empty() && received.back() == "F2";
    };

    // stdout is not read until every controller has been told to finish.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    bool allFinished = false;

    while (! allFinished && ! tool.hasEnded() && std::chrono::steady_clock::now() < deadline)
    {
        for (auto& controller : bench)
            controller->pump();
        tool.readErrors();
        allFinished = finished (0) && finished (1) && finished (2);
        std::this_thread::sleep_for (1ms);
    }

    EXPECT_TRUE (allFinished) << "the updates waited for the output";

    while (! tool.hasEnded() && std::chrono::steady_clock::now() < deadline)
    {
        tool.read();
        std::this_thread::sleep_for (1ms);
    }

    tool.read();
    EXPECT_EQ (tool.describeStatus(), "exit 0") << tool.err();
    for (std::size_t index = 0; index < bench.size(); ++index)
        for (int section = 1; section <= 3; ++section)
            EXPECT_EQ (bench[index]->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section)) << index << ", section " << section;
    for (const auto* row : { "/dev/hidraw0  1-1       1.00    1.01   complete", "/dev/hidraw2  1-3       0.98    1.01   complete" })
        EXPECT_NE (tool.out().find (row), std::string::npos) << tool.out();
}

// Ctrl+C while the reader of the output has paused: every controller is told to finish at once, and
// the command ends soon after, what it could not write left behind.
TEST_F (FlashTest, AQuitIsActedOnAtOnceWhileTheReaderOfItsOutputPauses)
{
    plugInBench (3, true, UpdateFileNextToProgram::valid ("101", 24000, 12000, 3000));
    for (auto& controller : bench)
        controller->setFault (everyAnswerLate (2ms));
    ToolProcess tool ({ "flash", "--all", updateFile->file.getFullPathName().toStdString() }, 4096);

    auto pump = [&]
    {
        for (auto& controller : bench)
            controller->pump();
        tool.readErrors();
        std::this_thread::sleep_for (1ms);
    };

    // The pipe is full: the tool can write no more. Then Ctrl+C.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (tool.unreadOutput() < 4096 - 200 && ! tool.hasEnded() && std::chrono::steady_clock::now() < deadline)
        pump();
    ASSERT_FALSE (tool.hasEnded()) << tool.err();
    tool.signal (SIGINT);

    while (! tool.hasEnded() && std::chrono::steady_clock::now() < deadline)
        pump();

    EXPECT_TRUE (tool.hasEnded()) << "the command waited for its reader";
    EXPECT_EQ (tool.describeStatus(), "exit 1") << tool.err();
    for (std::size_t index = 0; index < bench.size(); ++index)
    {
        const auto received = streamOf (*bench[index]);
        ASSERT_FALSE (received.empty()) << index;
        EXPECT_EQ (received.back(), "F2") << index;
        EXPECT_EQ (std::count (received.begin(), received.end(), "F2"), 1) << index;
    }
}

namespace
{
    struct DeviceNameCase
    {
        const char* name;
        const char* device;
    };

    void PrintTo (const DeviceNameCase& c, std::ostream* out) { *out << c.name; }

    const DeviceNameCase deviceNameCases[] = {
        { "node_name", "hidraw0" },
        { "path_with_dot", "/dev/./hidraw0" },
        { "udev_symlink", "/dev/qtx-port1" },
    };
}

class FlashDeviceName : public FlashTest, public testing::WithParamInterface<DeviceNameCase> {};

// A bench names its ports with udev rules (SYMLINK+="qtx-port1"); a node may be given by its name.
TEST_P (FlashDeviceName, NamesTheControllerAtThatNode)
{
    plugIn (standardFile());
    usb.addNodeLink ("qtx-port1", "/dev/hidraw0");

    EXPECT_EQ (flash (quick, { "--device", GetParam().device }), Flash::complete) << errText();
    EXPECT_EQ (stream(), standardStream);
}

INSTANTIATE_TEST_SUITE_P (Names, FlashDeviceName, testing::ValuesIn (deviceNameCases),
                          [] (const testing::TestParamInfo<DeviceNameCase>& info) { return std::string (info.param.name); });

namespace
{
    enum class Bus
    {
        empty,
        oneFree,
        oneHeld,      // by another updater
        oneDenied,    // to this user
    };

    struct JsonCase
    {
        const char* name;
        std::vector<std::string> arguments;
        Bus bus;
        bool quitAtOnce;
        int expectedStatus;
        std::vector<std::string> expectedEvents;   // in order, a run of progress events as one
        const char* expectedOutcome;               // of the controller found
    };

    void PrintTo (const JsonCase& c, std::ostream* out) { *out << c.name; }

    const JsonCase jsonCases[] = {
        { "complete", { "--json" }, Bus::oneFree, false, Flash::complete, { "found", "progress", "outcome", "summary" }, "complete" },
        { "none_found", { "--json" }, Bus::empty, false, Flash::noController, { "summary" }, nullptr },
        { "in_use", { "--json", "--device", "/dev/hidraw0" }, Bus::oneHeld, false, Flash::noController, { "found", "outcome", "summary" },
          "skipped" },
        { "may_not_be_opened", { "--json" }, Bus::oneDenied, false, Flash::noController, { "found", "outcome", "summary" }, "skipped" },
        { "quit_while_waiting", { "--json", "--wait", "600" }, Bus::empty, true, Flash::failed, { "summary" }, nullptr },
        { "all_quit_while_waiting_for_the_first", { "--json", "--all", "--wait", "600" }, Bus::empty, true, Flash::failed, { "summary" }, nullptr },
        { "watch_quit_before_the_first", { "--json", "--all", "--watch" }, Bus::empty, true, Flash::failed, { "summary" }, nullptr },
        { "all_in_use", { "--json", "--all" }, Bus::oneHeld, false, Flash::noController, { "found", "outcome", "summary" }, "skipped" },
        { "all_quit_while_waiting", { "--json", "--all", "--wait", "600" }, Bus::oneHeld, true, Flash::noController,
          { "found", "outcome", "summary" }, "skipped" },
    };
}

class FlashJson : public FlashTest, public testing::WithParamInterface<JsonCase> {};

// With --json, stdout tells a script everything, however the command ends: each controller found
// and its outcome, and last a summary with the exit status.
TEST_P (FlashJson, EveryWayTheCommandEndsIsToldInJson)
{
    const auto& c = GetParam();
    const OrdinaryFileAccess asDesktopUser;
    plugInBench (c.bus == Bus::empty ? 0 : 1, false);
    if (c.bus != Bus::empty)
        benchDevices[0]->plug (c.bus == Bus::oneDenied ? EmulatedController::Access::denied : EmulatedController::Access::granted);
    std::optional<OtherUpdater> holder;
    if (c.bus == Bus::oneHeld)
        holder.emplace ("/dev/hidraw0");

    bool quit = false;
    const int status = flash (quick, c.arguments, [&]
    {
        if (c.quitAtOnce && ! std::exchange (quit, true))
            std::raise (SIGINT);
    });

    EXPECT_EQ (status, c.expectedStatus) << errText();
    std::vector<std::string> events;
    juce::var outcome, summary;

    for (const auto& object : jsonLines (outText()))
    {
        const auto event = text (object["event"]);
        if (events.empty() || event != "progress" || events.back() != "progress")
            events.push_back (event);
        if (event == "outcome")
            outcome = object;
        if (event == "summary")
            summary = object;
    }

    EXPECT_EQ (events, c.expectedEvents) << outText();
    EXPECT_EQ ((int) summary["exit"], c.expectedStatus) << outText();
    if (c.expectedOutcome != nullptr)
    {
        EXPECT_EQ (text (outcome["outcome"]), c.expectedOutcome) << outText();
    }
}

INSTANTIATE_TEST_SUITE_P (Endings, FlashJson, testing::ValuesIn (jsonCases),
                          [] (const testing::TestParamInfo<JsonCase>& info) { return std::string (info.param.name); });

// A wait for a controller sleeps until something happens: a laptop's battery pays nothing for it.
TEST_F (FlashTest, WaitingWakesTheProcessorOnlyAHandfulOfTimes)
{
    useUpdateFile (standardFile());
    ToolProcess tool ({ "flash", "--wait", "3", updateFile->file.getFullPathName().toStdString() });

    while (! tool.hasEnded())
        std::this_thread::sleep_for (10ms);

    tool.read();
    EXPECT_EQ (tool.describeStatus(), "exit 3") << tool.err();
    // A poll every millisecond made about 3,000 in three seconds.
    EXPECT_LT (tool.voluntarySwitches(), 100);
}

namespace
{
    struct WatchCase
    {
        const char* name;
        std::vector<std::string> arguments;
        const char* pluggedBack;   // the ending of the controller plugged back after its update
        int expectedStatus;
    };

    void PrintTo (const WatchCase& c, std::ostream* out) { *out << c.name; }

    const WatchCase watchCases[] = {
        { "leaves_an_updated_controller_alone", { "--all", "--watch" }, "up to date", Flash::failed },
        { "reflash_updates_it_again", { "--all", "--watch", "--reflash" }, "complete", Flash::failed },
    };
}

class FlashWatch : public FlashTest, public testing::WithParamInterface<WatchCase> {};

// A production line: each controller is updated as it is plugged in, once per plug, with a line for
// each ending and the count so far; one plugged back after its update already carries the file's
// firmware, and one that failed is updated when it is plugged in again. Ctrl+C ends it with the
// summary; the failure stays in the exit status.
TEST_P (FlashWatch, UpdatesEachControllerAsItIsPluggedIn)
{
    const auto& c = GetParam();
    plugInBench (2, false);
    for (auto* device : benchDevices)
        device->setRelease (0x0100);
    bench[1]->setFault (on (CMD_SECTION_DATA, 0, Answer::silence(), 1));

    // What the operator does, each step once the lines have shown what came of the one before:
    // after `seen` has been written `times` times.
    struct Step
    {
        std::string seen;
        int times;
        std::function<void()> act;
    };

    const bool reflashed = std::string (c.pluggedBack) == "complete";
    const std::string first = "/dev/hidraw0 (USB port 1-1): ", second = "/dev/hidraw1 (USB port 1-2): ";
    const std::vector<Step> steps = {
        { "", 0, [&] { benchDevices[0]->plug(); } },
        { first + "complete", 1,
          [&]
          {
              benchDevices[0]->unplug();
              benchDevices[0]->setRelease (0x0101);
              benchDevices[0]->plug();
          } },
        { first + c.pluggedBack, reflashed ? 2 : 1, [&] { benchDevices[1]->plug(); } },
        { second + "failed", 1,
          [&]
          {
              benchDevices[1]->unplug();
              bench[1]->setFault ({});
              benchDevices[1]->plug();
          } },
        { second + "complete", 1, [] { std::raise (SIGINT); } },
    };

    auto times = [] (const std::string& text, const std::string& part)
    {
        int found = 0;
        for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
            ++found;
        return found;
    };

    std::size_t next = 0;
    EndByHand giveUp;
    const int status = flash (quick, c.arguments, [&]
    {
        if (next < steps.size() && times (outText(), steps[next].seen) >= steps[next].times)
            steps[next++].act();
        giveUp.when (false);
    });

    EXPECT_EQ (next, steps.size()) << outText();
    EXPECT_EQ (status, c.expectedStatus) << errText();
    EXPECT_EQ (countOf (bench[0]->commands(), CMD_HEADER), reflashed ? 2 : 1);
    EXPECT_EQ (streamOf (*bench[1]), (Stream { "F0", "F1 1", "F3 1 x1", "F2", "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" }));
    EXPECT_TRUE (wrote (reflashed ? "so far 3 complete, 0 up to date, 0 newer, 1 failed" : "so far 2 complete, 1 up to date, 0 newer, 1 failed")) << outText();
    // What holds for the whole line is said once, not for each controller.
    const auto lines = diagnosticLines();
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const std::string& line) { return line.find ("sleep and shut-down are not held off") != std::string::npos; }), 1)
        << diagnosticText();

    // The summary: each plug, in the order plugged.
    const auto summary = outText().substr (outText().find ("controller    USB port"));
    const char* const rows[] = { "/dev/hidraw0  1-1       1.00    1.01     complete", "/dev/hidraw0  1-1       1.01", "/dev/hidraw1  1-2       1.00    unknown  failed",
                                 "/dev/hidraw1  1-2       1.00    1.01     complete" };
    std::size_t at = 0;
    for (const auto* row : rows)
    {
        at = summary.find (row, at);
        ASSERT_NE (at, std::string::npos) << row << "\n" << summary;
    }
}

INSTANTIATE_TEST_SUITE_P (ProductionLine, FlashWatch, testing::ValuesIn (watchCases),
                          [] (const testing::TestParamInfo<WatchCase>& info) { return std::string (info.param.name); });
