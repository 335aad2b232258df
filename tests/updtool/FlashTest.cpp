// qtx-updtool flash against the simulated controller: the same faults and quits as the window meets,
// with the same commands and diagnostics, and the command line's own outcomes.
#include "FlashFixture.h"
#include "Listing.h"
#include "OrdinaryFileAccess.h"
#include "ProgressLine.h"
#include "ToolProcess.h"

#include <csignal>
#include <map>
#include <sstream>
#include <thread>

using namespace Faults;
using namespace FlashTesting;

// Runs the flash and list commands against emulated controllers and compares what each controller
// received, what was printed and the exit status. The tests plug in a controller or a bench, set
// faults, then call `flash()` with a callback that runs at each turn. That callback is where a
// test acts in mid-update, by raising a signal, plugging in or changing the file. Faults go in
// before the run, and streams and texts are read after it. The interruption tests start the tool
// as a process of its own instead, so their loop has to drive the simulator itself.
class FlashFault : public FlashTest, public testing::WithParamInterface<FaultCase> {};

TEST_P (FlashFault, EndsWithItsExitCodeAfterTheExactCommands)
{
    const auto& c = GetParam();
    plugIn (c.file());
    // The fault and the busy polls are set before `flash()` starts, so they already hold for the
    // first command that reaches the controller.
    simulator->setFault (c.fault());
    simulator->setBusyPolls (c.busyPolls);

    // The first turn comes once the file has been checked.
    bool changed = false;
    const int status = flash (c.timeouts, {}, [&]
    {
        // Turns keep coming for as long as the command runs, so `changed` limits this to the first
        // one. Cases that leave the file alone have a null function here.
        if (! changed && c.changeFileAfterCheck != nullptr)
            c.changeFileAfterCheck (updateFile->file);
        changed = true;
    });

    expectOutcome (c);
    // Every case ends in one of two statuses: `complete` where the expected screen is
    // SEQ_COMPLETE, `failed` for all the rest. A fault is thus never reported as bad usage or as a
    // missing controller.
    EXPECT_EQ (status, c.expectedScreen == SEQ_COMPLETE ? Flash::complete : Flash::failed) << errText();
}

// The case's name becomes the end of the test's name, so it has to be unique within the table and
// hold only letters, digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P (Faults, FlashFault, testing::ValuesIn (faultCases),
                          [] (const testing::TestParamInfo<FaultCase>& info) { return std::string (info.param.name); });

class FlashQuit : public FlashTest, public testing::WithParamInterface<QuitCase> {};

// Ctrl+C is the command line's quit: it stops the update as the window's quit does.
TEST_P (FlashQuit, CtrlCStopsTheUpdateAtItsNextWaitAndSendsNothingNew)
{
    const auto& c = GetParam();
    plugIn (standardFile());
    answerSlowly();

    // Once the controller has every byte, the first Ctrl+C lets it finish: the second stops it.
    const bool finishing = c.quitAfterCode == CMD_FINISH;
    // Counts the signals raised: 0 while waiting for the moment to quit, 1 after the first Ctrl+C,
    // 2 after the second, which only a finishing case sends.
    int interrupted = 0;
    const int status = flash (quick, {}, [&]
    {
        const auto commands = simulator->commands();
        // A code of 0 means quitting before any command has gone out. Otherwise the moment comes
        // when the controller has had `quitAfterCount` commands of that code. The condition can
        // stay true on later turns, so the check for 0 keeps the signal from being raised again.
        if (interrupted == 0 && (c.quitAfterCode == 0 ? commands.empty() : countOf (commands, c.quitAfterCode) >= c.quitAfterCount))
        {
            ++interrupted;
            // `raise` returns only after the handler has run, and the default action of SIGINT
            // would end the whole test program. This relies on the signal being handled by the
            // time turns come.
            std::raise (SIGINT);
        }
        // The second signal waits for the diagnostic that acknowledges the first. Sent blindly,
        // the two could arrive as one, and the test could not tell letting it finish from stopping
        // it.
        if (interrupted == 1 && finishing && said ("stopping: the controller has every byte"))
        {
            ++interrupted;
            std::raise (SIGINT);
        }
    });

    // Without this, a case whose moment never came could go unnoticed, for instance when commands
    // had already been sent before the first turn of a case with code 0.
    EXPECT_EQ (interrupted, finishing ? 2 : 1);
    EXPECT_EQ (status, Flash::failed);
    // Not const, because surplus finish polls are cut off before the comparison. With 12 commands
    // expected and 15 received, the last three are dropped if each is "F2"; a single other command
    // among them leaves all 15 in place and the comparison fails.
    auto received = stream();
    // Between the two, the finish polls go on: nothing else.
    if (finishing && received.size() > c.expectedStream.size()
        && std::all_of (received.begin() + (std::ptrdiff_t) c.expectedStream.size(), received.end(), [] (const std::string& command) { return command == "F2"; }))
        received.resize (c.expectedStream.size());
    EXPECT_EQ (received, c.expectedStream);
    EXPECT_TRUE (said ("quit requested")) << diagnosticText();
}

INSTANTIATE_TEST_SUITE_P (Phases, FlashQuit, testing::ValuesIn (quitCases),
                          [] (const testing::TestParamInfo<QuitCase>& info) { return std::string (info.param.name); });

TEST_F (FlashTest, ShowsBothVersionsThenAPlainLineForEachPercentage)
{
    // The three payloads make up the total that the progress lines show: 300 + 125 + 62 = 487
    // bytes.
    plugIn (UpdateFileNextToProgram::valid ("103", 300, 125, 62));
    ASSERT_EQ (flash (quick), Flash::complete) << errText();

    const auto shown = outText();
    // Position 0 means that the output begins with the two versions, before any progress line.
    EXPECT_EQ (shown.find ("controller firmware: 1.00\nupdate firmware:     1.03\n"), 0u) << shown;
    EXPECT_NE (shown.find ("progress: 0 % (0 of 487 bytes)\n"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("progress: 100 % (487 of 487 bytes)\n"), std::string::npos) << shown;
    EXPECT_EQ (shown.find ('\r'), std::string::npos) << "no terminal, no redrawing";
}

TEST_F (FlashTest, WaitsForTheControllerToBePluggedIn)
{
    // Set up step by step because the controller has to be unplugged when the command starts. The
    // simulator is attached beforehand, so it can answer as soon as the controller is plugged in.
    useUpdateFile (standardFile());
    controller = &addController (qtx44 (controllerRelease));
    simulator = std::make_unique<ControllerSimulator> (*controller);

    const int status = flash (quick, { "--wait", "30" }, [&]
    {
        // Plugs in on the first turn, when the command is already waiting. Later turns find the
        // controller plugged in and leave it alone.
        if (! controller->isPlugged())
            controller->plug();
    });

    EXPECT_EQ (status, Flash::complete) << errText();
    EXPECT_EQ (stream(), standardStream);
    EXPECT_NE (outText().find ("waiting up to 30 s for the QTX-44 to be plugged in"), std::string::npos) << outText();
}

namespace
{
    struct RefusalCase
    {
        const char* name;
        std::vector<std::string> arguments;   // the file beside the program comes last
        // A function rather than the bytes themselves, so the file is built when its test runs.
        std::vector<unsigned char> (*file)();
        EmulatedController::Access access;
        // When false, the controller is emulated but absent from the bus.
        bool plugged;
        int expectedStatus;
        // Looked for anywhere in stderr, so a row may give only the part of the message that
        // matters.
        const char* expectedMessage;
    };

    // GoogleTest finds this by the argument's type, which is why it stands in the same namespace
    // as the struct. Without it a failing case would be printed as raw bytes.
    void PrintTo (const RefusalCase& c, std::ostream* out) { *out << c.name; }

    std::vector<unsigned char> damagedFile()
    {
        auto file = standardFile();
        // XOR with 0xFF flips all eight bits, so the byte changes whatever its value was.
        file[80] ^= 0xFF;   // a payload byte of section 1: its CRC no longer matches
        return file;
    }

    // The rows about arguments or the file have a controller plugged in and open to the user, so
    // the refusal can't come from a missing device. The row for `/dev/hidraw7` has one too, but at
    // another node.
    const RefusalCase refusalCases[] = {
        { "no_controller", {}, standardFile, EmulatedController::Access::granted, false, Flash::noController, "no QTX-44 found" },
        { "controller_that_may_not_be_opened", {}, standardFile, EmulatedController::Access::denied, true, Flash::noController,
          "may not be opened: Permission denied (errno 13); install the udev rule 70-qtx44.rules" },
        { "invalid_file", {}, damagedFile, EmulatedController::Access::granted, true, Flash::badUsage,
          "not a valid update file: section 1: CRC differs" },
        { "wait_without_seconds", { "--wait", "soon" }, standardFile, EmulatedController::Access::granted, true, Flash::badUsage,
          "qtx-updtool: --wait takes whole seconds from 0 to 86400, not \"soon\"" },
        { "unknown_option", { "--force" }, standardFile, EmulatedController::Access::granted, true, Flash::badUsage,
          "qtx-updtool: flash has no option \"--force\"" },
        { "device_and_all", { "--all", "--device", "/dev/hidraw0" }, standardFile, EmulatedController::Access::granted, true,
          Flash::badUsage, "qtx-updtool: --device and --all do not go together" },
        { "no_controller_at_that_node", { "--device", "/dev/hidraw7" }, standardFile, EmulatedController::Access::granted, true,
          Flash::noController, "no QTX-44 found at /dev/hidraw7" },
        { "no_controller_on_the_bench", { "--all" }, standardFile, EmulatedController::Access::granted, false, Flash::noController,
          "qtx-updtool: no QTX-44 found" },
        { "no_controller_within_the_wait", { "--all", "--wait", "1" }, standardFile, EmulatedController::Access::granted, false,
          Flash::noController, "qtx-updtool: no QTX-44 found within 1 s" },
    };
}

class FlashRefusal : public FlashTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P (FlashRefusal, SendsNothingAndSaysWhy)
{
    const auto& c = GetParam();
    // A named object lives until the test ends, so it covers the `flash()` call below; a temporary
    // would be gone at the semicolon.
    const OrdinaryFileAccess asDesktopUser;
    useUpdateFile (c.file());
    auto& device = addController (qtx44 (controllerRelease));
    // Made even when nothing gets plugged in, since the last check asks it for its commands in
    // every case.
    simulator = std::make_unique<ControllerSimulator> (device);
    if (c.plugged)
        device.plug (c.access);

    EXPECT_EQ (flash (quick, c.arguments), c.expectedStatus);
    EXPECT_NE (errText().find (c.expectedMessage), std::string::npos) << errText();
    EXPECT_TRUE (simulator->commands().empty());
}

INSTANTIATE_TEST_SUITE_P (Refusals, FlashRefusal, testing::ValuesIn (refusalCases),
                          [] (const testing::TestParamInfo<RefusalCase>& info) { return std::string (info.param.name); });

TEST (FlashProgress, TheTerminalLineShowsBarBytesRateAndTimeLeft)
{
    TransferProgress progress { 0.42, 16384, 39000 };
    // Worked through: 0.42 of 24 cells is 10.08, so 10 are filled; 16384 bytes in 4 s are 4.0
    // KiB/s; and 4 s × 0.58 / 0.42 gives about 5.5 s left, shown as 0:06.
    EXPECT_EQ (ProgressLine::bar (progress, 4.0), "[##########..............]  42 %  16.0 KiB of 38.1 KiB  4.0 KiB/s  0:06 left");
    // With no time elapsed and nothing sent there is no rate to divide by, so both the rate and
    // the time left are omitted.
    EXPECT_EQ (ProgressLine::bar ({ 0.0, 0, 39000 }, 0.0), "[........................]   0 %  0 B of 38.1 KiB");
    EXPECT_EQ (ProgressLine::bar ({ 1.0, 39000, 39000 }, 2.0), "[########################] 100 %  38.1 KiB of 38.1 KiB  19.0 KiB/s  0:00 left");
    // The time left goes by the controller's percentage, and once every byte has gone it finishes.
    EXPECT_EQ (ProgressLine::bar ({ 0.25, 39000, 39000 }, 3.0), "[######..................]  25 %  38.1 KiB of 38.1 KiB  12.7 KiB/s  0:09 left");
    // The last field marks the finishing phase, which replaces the time left. Cells are rounded
    // down: 0.9 of 24 is 21.6, and 21 are filled.
    EXPECT_EQ (ProgressLine::bar ({ 0.9, 39000, 39000, true }, 2.0), "[#####################...]  90 %  38.1 KiB of 38.1 KiB  19.0 KiB/s  finishing");
    EXPECT_EQ (ProgressLine::plain (progress), "progress: 42 % (16384 of 39000 bytes)");
    // A controller that reports more than 100 % fills the bar and no more.
    EXPECT_EQ (ProgressLine::percent ({ 2.55, 0, 1 }), 100);
}

// A bench: every free controller is updated at once, each on its own; one that fails disturbs no
// other, one that another program holds is left alone, and stdout carries only JSON that tells it all.
TEST_F (FlashTest, AllUpdatesEveryFreeControllerAtOnceAndTellsEachOutcome)
{
    plugInBench (4);
    // Controllers 0 and 2 answer slowly, which stretches their updates enough for the overlap to
    // be seen.
    for (const int index : { 0, 2 })
        bench[(std::size_t) index]->setFault (everyAnswerLate (20ms));
    // Controller 1 leaves its first data command unanswered. Its stream therefore stops after one
    // chunk, and "F2" follows once the reply is overdue.
    bench[1]->setFault (on (CMD_SECTION_DATA, 0, Answer::silence(), 1));
    int error = 0;
    const int otherUpdater = HidrawNode::claim ("/dev/hidraw3", error);
    // A negative descriptor means that the claim failed. The test stops here then, because
    // controller 3 would be free and the expectations for it would make no sense.
    ASSERT_GE (otherUpdater, 0) << "errno " << error;

    // When the first controller is told to finish, the third has long had its data.
    bool alongside = false;
    const int status = flash (quick, { "--all", "--json" }, [&]
    {
        if (! alongside && countOf (bench[0]->commands(), CMD_FINISH) > 0)
            alongside = countOf (bench[2]->commands(), CMD_SECTION_DATA) > 0;
    });
    // Closed only after the command has ended, so the node is held for the whole run.
    close (otherUpdater);

    EXPECT_EQ (status, Flash::failed) << errText();
    EXPECT_TRUE (alongside) << "the updates ran one after the other";
    EXPECT_EQ (streamOf (*bench[0]), standardStream);
    EXPECT_EQ (streamOf (*bench[1]), (Stream { "F0", "F1 1", "F3 1 x1", "F2" }));
    EXPECT_EQ (streamOf (*bench[2]), standardStream);
    EXPECT_TRUE (bench[3]->commands().empty());
    // The streams compared above show commands, sections and chunk counts, not contents, so the
    // bytes that arrived are checked separately.
    for (const int index : { 0, 2 })
        for (int section = 1; section <= 3; ++section)
            EXPECT_EQ (bench[(std::size_t) index]->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section));
    EXPECT_TRUE (said ("/dev/hidraw1: update failure: data, section 1, chunk 1 of 2: no reply within 1000 ms")) << diagnosticText();

    std::map<std::string, std::map<std::string, juce::var>> last;   // by node, the last object of each event
    std::map<std::string, std::vector<int>> percents;

    juce::var counts;

    for (const auto& object : jsonLines (outText()))
    {
        // The summary speaks for the whole run, so it is set aside before the lookup by node.
        // `last` is meant to hold controllers only, and its size is checked below.
        if (text (object["event"]) == "summary")
        {
            counts = object;
            continue;
        }

        const auto node = text (object["node"]);
        // Later objects replace earlier ones of the same event, while `percents` keeps every
        // progress value in order of arrival.
        last[node][text (object["event"])] = object;
        if (text (object["event"]) == "progress")
            percents[node].push_back ((int) object["percent"]);
    }

    // Has to stop the test when it fails: `operator[]` on a map adds an empty entry for a missing
    // node, which would blur the failures that follow.
    ASSERT_EQ (last.size(), 4u) << outText();
    const char* const outcomes[] = { "complete", "failed", "complete", "skipped" };
    for (int index = 0; index < 4; ++index)
    {
        const auto node = "/dev/hidraw" + std::to_string (index);
        auto& events = last[node];
        SCOPED_TRACE (node);
        EXPECT_EQ (text (events["found"]["usb"]), "1-" + std::to_string (index + 1));
        EXPECT_EQ (text (events["found"]["firmware"]), benchFirmware ((std::size_t) index));
        EXPECT_EQ (text (events["found"]["state"]), index == 3 ? "in use" : "free");
        EXPECT_EQ (text (events["outcome"]["outcome"]), outcomes[index]);
        // An empty list counts as sorted, so this also holds for the skipped controller 3, which
        // received no commands.
        EXPECT_TRUE (std::is_sorted (percents[node].begin(), percents[node].end()));
    }

    EXPECT_EQ (percents["/dev/hidraw0"].back(), 100);
    EXPECT_EQ (text (last["/dev/hidraw0"]["outcome"]["firmware_after"]), "1.01");
    EXPECT_TRUE (last["/dev/hidraw0"]["outcome"]["cause"].isVoid());
    EXPECT_EQ (text (last["/dev/hidraw1"]["outcome"]["cause"]), "data, section 1, chunk 1 of 2: no reply within 1000 ms");
    EXPECT_EQ (text (last["/dev/hidraw1"]["outcome"]["firmware_after"]), "unknown");
    EXPECT_EQ (text (last["/dev/hidraw3"]["outcome"]["cause"]), "in use: another program has claimed it");
    EXPECT_EQ ((int) counts["complete"], 2);
    EXPECT_EQ ((int) counts["failed"], 1);
    EXPECT_EQ ((int) counts["skipped"], 1);
    EXPECT_EQ ((int) counts["exit"], Flash::failed);

    // The summary for people goes to stderr beside the JSON.
    const auto summary = errText();
    EXPECT_NE (summary.find ("/dev/hidraw1  1-2       0.99    unknown  failed"), std::string::npos) << summary;
    EXPECT_NE (summary.find ("/dev/hidraw3  1-4       0.97    0.97     in use"), std::string::npos) << summary;
}

// Ctrl+C stops every update of a bench: each controller is told to finish, once, and nothing more.
TEST_F (FlashTest, CtrlCStopsEveryUpdateOfTheBench)
{
    plugInBench (3);
    for (auto& controller : bench)
    {
        controller->setBusyPolls (1000);
        // Slow answers keep all three updates in their data phase long enough to be stopped there
        // together.
        controller->setFault (everyAnswerLate (40ms));
    }

    bool interrupted = false;
    const int status = flash (quick, { "--all" }, [&]
    {
        // Waits for the slowest of the three, so that the single Ctrl+C finds every update already
        // sending data.
        const bool allInData = std::all_of (bench.begin(), bench.end(), [] (const auto& controller)
                                            { return countOf (controller->commands(), CMD_SECTION_DATA) >= 2; });
        if (! interrupted && allInData)
        {
            interrupted = true;
            std::raise (SIGINT);
        }
    });

    EXPECT_TRUE (interrupted);
    EXPECT_EQ (status, Flash::failed);

    for (std::size_t index = 0; index < bench.size(); ++index)
    {
        const auto received = streamOf (*bench[index]);
        SCOPED_TRACE ("controller " + std::to_string (index));
        // Calling `back()` on an empty vector is undefined, so an empty stream has to end the test
        // first.
        ASSERT_FALSE (received.empty());
        EXPECT_EQ (received.back(), "F2");
        EXPECT_EQ (std::count (received.begin(), received.end(), "F2"), 1);
        // Stopped where it stood, which a busy machine may have moved on from the data.
        const auto node = "/dev/hidraw" + std::to_string (index) + ": update failure: ";
        const auto lines = diagnosticLines();
        // `rfind` with position 0 can match only at the start of the line. The node and the reason
        // must be on the same line, so one controller's message can't pass for another's.
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const std::string& line)
                                  { return line.rfind (node, 0) == 0 && line.find (": quit requested") != std::string::npos; }))
            << diagnosticText();
        EXPECT_NE (received, standardStream);
        // The summary's row: node, port, the firmware before and after (it may have changed), the outcome.
        const auto row = "/dev/hidraw" + std::to_string (index) + "  1-" + std::to_string (index + 1) + "       " + benchFirmware (index)
                         + "    unknown  stopped";
        // Without --json the summary goes to stdout; with it, stdout is left to the JSON and the
        // summary goes to stderr.
        EXPECT_NE (outText().find (row), std::string::npos) << outText();
    }
}

// The list tells each controller's state and claims none.
TEST_F (FlashTest, ListTellsEachControllersState)
{
    using Access = EmulatedController::Access;
    // `controllers.size()` is read before the new controller is added, so the releases are 0x0100,
    // 0x0101 and 0x0102. They appear below as 1.00, 1.01 and 1.02.
    for (const auto access : { Access::granted, Access::granted, Access::denied })
        addController (qtx44 (0x0100 + (int) controllers.size())).plug (access);
    // Denied like the third, but with its set-up still pending, so it has to be listed as "being
    // set up" and not as "may not be opened".
    addController (qtx44 (0x0103)).plug (Access::denied, EmulatedController::SetUp::late);
    int error = 0;
    const int otherUpdater = HidrawNode::claim ("/dev/hidraw1", error);
    ASSERT_GE (otherUpdater, 0) << "errno " << error;
    std::ostringstream listing, problems;

    {
        // The inner block ends this object's life right after the listing, before the node is
        // claimed again below.
        const OrdinaryFileAccess asDesktopUser;
        // Controllers that are held or denied are not errors for the list: it still returns 0.
        EXPECT_EQ (Listing::run (true, listing, problems), 0) << problems.str();
    }

    close (otherUpdater);
    const auto listed = juce::JSON::parse (juce::String (listing.str()));
    ASSERT_TRUE (listed.isArray()) << listing.str();
    ASSERT_EQ (listed.size(), 4);
    const char* const states[] = { "free", "in use", "may not be opened", "being set up" };

    for (int index = 0; index < 4; ++index)
    {
        EXPECT_EQ (text (listed[index]["node"]), "/dev/hidraw" + std::to_string (index));
        EXPECT_EQ (text (listed[index]["usb"]), "1-" + std::to_string (index + 1));
        EXPECT_EQ (text (listed[index]["firmware"]), "1.0" + std::to_string (index));
        EXPECT_EQ (text (listed[index]["state"]), states[index]);
    }

    // Listing took no claim: an updater takes the free controller at once.
    int taken = HidrawNode::claim ("/dev/hidraw0", error);
    EXPECT_GE (taken, 0) << "errno " << error;
    close (taken);
}

namespace
{
    // What happens to a command-line update in its data phase that must not cut it short.
    enum class Interruption
    {
        outputClosed,    // the reader of its output goes away (`| head -n 3`), SIGPIPE at its default
        hangUp,          // its terminal goes away
        secondUpdater    // another updater starts on the same controller
    };

    struct InterruptionCase
    {
        const char* name;
        Interruption interruption;
        const char* expectedDiagnostic;   // in the tool's stderr
    };

    void PrintTo (const InterruptionCase& c, std::ostream* out) { *out << c.name; }

    const InterruptionCase interruptionCases[] = {
        { "output_closed", Interruption::outputClosed, "update complete" },
        { "hang_up", Interruption::hangUp, "hang-up: the update under way goes on to its end" },
        { "second_updater", Interruption::secondUpdater, "update complete" },
    };
}

class FlashProcess : public FlashTest, public testing::WithParamInterface<InterruptionCase> {};

// qtx-updtool as a user starts it: nothing but a deliberate stop ends its update early, and the
// controller gets the whole file from it alone.
TEST_P (FlashProcess, OnlyADeliberateStopEndsTheUpdate)
{
    const auto& c = GetParam();
    plugIn (standardFile());
    // Late answers leave time to interrupt the tool while most of the update is still ahead. They
    // are set before the process starts, so they apply from its first command.
    simulator->setFault (everyAnswerLate (40ms));
    const auto file = updateFile->file.getFullPathName().toStdString();
    ToolProcess tool ({ "flash", file });

    bool interrupted = false;
    // Stays -1 if the second updater never runs, so that can't be mistaken for one of the
    // command's statuses.
    int secondStatus = -1;
    // Bounds the loop, so a tool that hangs makes the test fail instead of blocking it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;

    while (! tool.hasEnded() && std::chrono::steady_clock::now() < deadline)
    {
        // The tool runs in another process, so the controller's answers depend on this loop.
        // `read()` then collects its output, which the line count below needs up to date.
        simulator->pump();
        tool.read();

        if (! interrupted && countOf (simulator->commands(), CMD_SECTION_DATA) >= 2)
        {
            // Set before acting, so the interruption happens once even though the count of data
            // commands stays at two or more.
            interrupted = true;

            if (c.interruption == Interruption::outputClosed)
            {
                // `head -n 3` leaves after its third line, so at least three must have been read
                // before the output is closed.
                ASSERT_GE (std::count (tool.out().begin(), tool.out().end(), '\n'), 3) << tool.out();
                tool.closeOutput();
            }
            else if (c.interruption == Interruption::hangUp)
                tool.signal (SIGHUP);
            else
                secondStatus = flash (quick, { "--device", "/dev/hidraw0" });
        }

        std::this_thread::sleep_for (1ms);
    }

    // Picks up what the tool wrote between the loop's last read and its exit; the closing
    // diagnostics could be among it.
    tool.read();
    EXPECT_TRUE (interrupted);
    // Also rules out death by a signal, which is how a hang-up or a closed pipe would end a
    // process that left the default action in place.
    EXPECT_EQ (tool.describeStatus(), "exit 0") << tool.err();
    // For the second updater this shows, too, that it sent nothing: any command of its own would
    // appear in the same stream.
    EXPECT_EQ (stream(), standardStream);
    for (int section = 1; section <= 3; ++section)
        EXPECT_EQ (simulator->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section)) << "section " << section;
    EXPECT_NE (tool.err().find (c.expectedDiagnostic), std::string::npos) << tool.err();
    EXPECT_NE (tool.err().find ("qtx-updtool: /dev/hidraw0: update started"), std::string::npos) << tool.err();

    if (c.interruption == Interruption::secondUpdater)
    {
        EXPECT_EQ (secondStatus, Flash::noController);
        EXPECT_NE (errText().find ("the controller at /dev/hidraw0 (USB port 1-1) is in use"), std::string::npos) << errText();
    }
}

INSTANTIATE_TEST_SUITE_P (Interruptions, FlashProcess, testing::ValuesIn (interruptionCases),
                          [] (const testing::TestParamInfo<InterruptionCase>& info) { return std::string (info.param.name); });
