// qtx-updtool flash against the simulated controller: the same faults and quits as the window meets,
// with the same commands and diagnostics, and the command line's own outcomes.
#include "FaultTable.h"
#include "Flash.h"
#include "OrdinaryFileAccess.h"
#include "ProgressLine.h"

#include <csignal>
#include <sstream>

using namespace Faults;

namespace
{
    // Calls `each` on the message thread every millisecond while it lives: the flash command runs
    // the message loop, and this is how the test gets its turns.
    class EveryMillisecond : private juce::Timer
    {
    public:
        // The body runs after `each` is initialised, so no tick can find it unset.
        explicit EveryMillisecond (std::function<void()> callback) : each (std::move (callback)) { startTimer (1); }
        // The timer stops here while `each` still exists; the base class's own destructor runs
        // only after that member is gone.
        ~EveryMillisecond() override { stopTimer(); }

    private:
        void timerCallback() override { each(); }

        std::function<void()> each;
    };
}

// Drives the whole flash command inside the test process. A test calls plugIn or useUpdateFile
// first, because flash takes the file's path from updateFile.
class FlashTest : public SimulatedControllerTest
{
protected:
    // Runs `qtx-updtool flash ARGUMENTS FILE` on the file beside the program, with the simulator
    // answering and `each` called as it goes.
    int flash (const TransferTimeouts& timeouts, std::vector<std::string> arguments = {}, const std::function<void()>& each = {})
    {
        // The usage puts FILE last, so the path goes behind any options the test gave.
        arguments.push_back (updateFile->file.getFullPathName().toStdString());
        // Flash::run blocks until the command ends, so this timer is the only way the simulator
        // and the test get to act meanwhile. It lives until flash returns.
        const EveryMillisecond turns ([&]
        {
            // The simulator gets its turn before `each`, so what `each` reads reflects this turn's
            // pump.
            if (simulator != nullptr)
                simulator->pump();
            if (each)
                each();
        });
        return Flash::run (arguments, platform, timeouts, { out, err, false, recorder() });
    }

    // Both collect the output of every flash call in a test; googletest builds a new fixture for
    // each test, so they start empty.
    std::ostringstream out, err;
};

class FlashFault : public FlashTest, public testing::WithParamInterface<FaultCase> {};

TEST_P (FlashFault, EndsWithItsExitCodeAfterTheExactCommands)
{
    const auto& c = GetParam();
    // plugIn creates the simulator, so it has to come before the fault and the busy polls are set.
    plugIn (c.file());
    simulator->setFault (c.fault());
    simulator->setBusyPolls (c.busyPolls);

    // The first turn comes once the file has been checked.
    bool changed = false;
    // The flag is set on the first turn even when the case has no change to make, so a file is
    // changed at most once.
    const int status = flash (c.timeouts, {}, [&]
    {
        if (! changed && c.changeFileAfterCheck != nullptr)
            c.changeFileAfterCheck (updateFile->file);
        changed = true;
    });

    expectOutcome (c);
    // The table names the window's final screen; here SEQ_COMPLETE stands for the exit code
    // Flash::complete and any other screen for Flash::failed.
    EXPECT_EQ (status, c.expectedScreen == SEQ_COMPLETE ? Flash::complete : Flash::failed) << err.str();
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Faults, FlashFault, testing::ValuesIn (faultCases),
                          [] (const testing::TestParamInfo<FaultCase>& info) { return std::string (info.param.name); });

class FlashQuit : public FlashTest, public testing::WithParamInterface<QuitCase> {};

// Ctrl+C is the command line's quit: it stops the update as the window's quit does.
TEST_P (FlashQuit, CtrlCStopsTheUpdateAtItsNextWaitAndSendsNothingNew)
{
    const auto& c = GetParam();
    plugIn (standardFile());
    answerSlowly();

    bool interrupted = false;
    const int status = flash (quick, {}, [&]
    {
        const auto commands = simulator->commands();
        // A code of 0 means interrupting before the controller has received anything. Otherwise
        // the turn that finds at least quitAfterCount commands of that code interrupts; `>=`
        // because several may arrive between two turns.
        if (! interrupted && (c.quitAfterCode == 0 ? commands.empty() : countOf (commands, c.quitAfterCode) >= c.quitAfterCount))
        {
            interrupted = true;
            // The signal goes to this very process, so the command's handler must be in place by
            // now. The flag keeps it to a single SIGINT.
            std::raise (SIGINT);
        }
    });

    // Without this, a case whose moment never came would not be told apart from one that was
    // interrupted.
    EXPECT_TRUE (interrupted);
    EXPECT_EQ (status, Flash::failed);
    EXPECT_EQ (stream(), c.expectedStream);
    EXPECT_TRUE (said ("quit requested")) << diagnosticText();
}

INSTANTIATE_TEST_SUITE_P (Phases, FlashQuit, testing::ValuesIn (quitCases),
                          [] (const testing::TestParamInfo<QuitCase>& info) { return std::string (info.param.name); });

TEST_F (FlashTest, ShowsBothVersionsThenAPlainLineForEachPercentage)
{
    // The three payloads add up to the total shown below: 300 + 125 + 62 = 487 bytes.
    plugIn (UpdateFileNextToProgram::valid ("103", 300, 125, 62));
    ASSERT_EQ (flash (quick), Flash::complete) << err.str();

    const auto shown = out.str();
    // Position 0 requires the two versions to come before anything else on stdout.
    EXPECT_EQ (shown.find ("controller firmware: 1.02\nupdate firmware:     1.03\n"), 0u) << shown;
    EXPECT_NE (shown.find ("progress: 0 % (0 of 487 bytes)\n"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("progress: 100 % (487 of 487 bytes)\n"), std::string::npos) << shown;
    EXPECT_EQ (shown.find ('\r'), std::string::npos) << "no terminal, no redrawing";
}

TEST_F (FlashTest, WaitsForTheControllerToBePluggedIn)
{
    // plugIn would plug the controller in at once, so the parts are set up singly and the
    // controller stays unplugged until the first turn.
    useUpdateFile (standardFile());
    controller = &addController();
    simulator = std::make_unique<ControllerSimulator> (*controller);

    const int status = flash (quick, { "--wait", "30" }, [&]
    {
        if (! controller->isPlugged())
            controller->plug();
    });

    EXPECT_EQ (status, Flash::complete) << err.str();
    EXPECT_EQ (stream(), standardStream);
    EXPECT_NE (out.str().find ("waiting up to 30 s for the QTX-44 to be plugged in"), std::string::npos) << out.str();
}

namespace
{
    struct RefusalCase
    {
        const char* name;
        std::vector<std::string> arguments;   // the file beside the program comes last
        // A function rather than the bytes, so the file is built when its test runs and not during
        // static initialisation.
        std::vector<unsigned char> (*file)();
        // Counts only when `plugged` is true.
        EmulatedController::Access access;
        bool plugged;
        int expectedStatus;
        const char* expectedMessage;
    };

    // googletest finds this by argument-dependent lookup, so it must stay in the namespace of
    // RefusalCase.
    void PrintTo (const RefusalCase& c, std::ostream* out) { *out << c.name; }

    std::vector<unsigned char> damagedFile()
    {
        auto file = standardFile();
        // Flipping all eight bits changes the byte whatever its value was.
        file[80] ^= 0xFF;   // a payload byte of section 1: its CRC no longer matches
        return file;
    }

    // The cases refused for their file or arguments have a usable controller plugged in, so a
    // missing one cannot be the cause.
    const RefusalCase refusalCases[] = {
        { "no_controller", {}, standardFile, EmulatedController::Access::granted, false, Flash::noController, "no QTX-44 found" },
        { "controller_that_may_not_be_opened", {}, standardFile, EmulatedController::Access::denied, true, Flash::noController,
          "may not be opened: Permission denied (errno 13); install the udev rule 70-qtx44.rules" },
        { "invalid_file", {}, damagedFile, EmulatedController::Access::granted, true, Flash::badUsage,
          "not a valid update file: section 1: CRC differs" },
        { "wait_without_seconds", { "--wait", "soon" }, standardFile, EmulatedController::Access::granted, true, Flash::badUsage,
          "usage: qtx-updtool flash [--wait SECONDS] FILE" },
        { "unknown_option", { "--force" }, standardFile, EmulatedController::Access::granted, true, Flash::badUsage,
          "usage: qtx-updtool flash [--wait SECONDS] FILE" },
    };
}

class FlashRefusal : public FlashTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P (FlashRefusal, SendsNothingAndSaysWhy)
{
    const auto& c = GetParam();
    const OrdinaryFileAccess asDesktopUser;
    useUpdateFile (c.file());
    auto& device = addController();
    // Attached even when the controller stays unplugged, so that the check for no commands works
    // in every case.
    simulator = std::make_unique<ControllerSimulator> (device);
    if (c.plugged)
        device.plug (c.access);

    EXPECT_EQ (flash (quick, c.arguments), c.expectedStatus);
    EXPECT_NE (err.str().find (c.expectedMessage), std::string::npos) << err.str();
    EXPECT_TRUE (simulator->commands().empty());
}

INSTANTIATE_TEST_SUITE_P (Refusals, FlashRefusal, testing::ValuesIn (refusalCases),
                          [] (const testing::TestParamInfo<RefusalCase>& info) { return std::string (info.param.name); });

TEST (FlashProgress, TheTerminalLineShowsBarBytesRateAndTimeLeft)
{
    // The bar has 24 cells: 0.42 * 24 = 10.08 gives 10 filled. 16384 bytes in 4 s make 4.0 KiB/s,
    // and the other 22616 bytes at that rate take about 5.5 s, shown as 0:06.
    TransferProgress progress { 0.42, 16384, 39000 };
    EXPECT_EQ (ProgressLine::bar (progress, 4.0), "[##########..............]  42 %  16.0 KiB of 38.1 KiB  4.0 KiB/s  0:06 left");
    // With no time passed and no bytes sent there is no rate to work out, so rate and time left
    // are omitted.
    EXPECT_EQ (ProgressLine::bar ({ 0.0, 0, 39000 }, 0.0), "[........................]   0 %  0 B of 38.1 KiB");
    EXPECT_EQ (ProgressLine::bar ({ 1.0, 39000, 39000 }, 2.0), "[########################] 100 %  38.1 KiB of 38.1 KiB  19.0 KiB/s  0:00 left");
    EXPECT_EQ (ProgressLine::plain (progress), "progress: 42 % (16384 of 39000 bytes)");
    // A controller that reports more than 100 % fills the bar and no more.
    EXPECT_EQ (ProgressLine::percent ({ 2.55, 0, 1 }), 100);
}
