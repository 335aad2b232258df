// qtx-updtool built for Windows, run under wine against controllers on a real kernel: the guest of
// tests/kernel/bed.sh, where each controller is a USB gadget on a bus of dummy_hcd and wine's HID bus
// reads the kernel's hidraw nodes. The tool meets them through SetupAPI and hid.dll as wine gives
// them. Each run's console output is printed as "windows: ..." lines.
//
// Usage (in the guest, as root): windows_tool_tests QTX-UPDTOOL.EXE [GTEST OPTIONS], with WINEPREFIX
// set to a prefix made for the project (tools/wine-run.sh).
#include "FaultCases.h"
#include "FlashHarness.h"
#include "GadgetBench.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

using namespace Faults;
using namespace FlashTesting;
using namespace std::chrono_literals;

namespace
{
    const char* const wine = "/usr/lib/wine/wine64";
    std::string windowsTool;

    // Under TCG a start of wine takes up to half a minute; a whole update through it, a little more.
    constexpr auto longestRun = std::chrono::minutes (10);

    std::string lowered (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    bool has (const Stream& stream, const std::string& command)
    {
        return std::find (stream.begin(), stream.end(), command) != stream.end();
    }

    // The data phase held: the first chunk goes unanswered (a reply may take three minutes).
    ControllerSimulator::Fault silentFirstChunk() { return on (CMD_SECTION_DATA, 0, Answer::silence(), 1); }

    const Stream stoppedInTheFirstChunk { "F0", "F1 1", "F3 1 x1", "F2" };
}

class WindowsTool : public testing::Test, protected GadgetBench
{
protected:
    void SetUp() override
    {
        fileBytes = standardFile();
        updateFile.emplace (fileBytes);
    }

    // Wine's HID bus keeps its own list of the devices it has met for as long as its server runs,
    // and a controller plugged in after another has left on the same bus was at times listed anew
    // whose input reports never reached the tool ("header: no reply"). Each test meets the bus
    // afresh, as a Windows boot does.
    void TearDown() override
    {
        if (std::system ("/usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w") != 0)
            std::cout << "windows: the wine server had ended already" << std::endl;
    }

    std::string filePath() const { return updateFile->file.getFullPathName().toStdString(); }

    // qtx-updtool.exe ARGUMENTS under wine, started: its own process, as from a console.
    static std::unique_ptr<ToolProcess> start (const std::vector<std::string>& arguments)
    {
        auto command = arguments;
        command.insert (command.begin(), windowsTool);
        return std::make_unique<ToolProcess> (command, 0, std::vector<std::string> {}, wine);
    }

    // Runs `tool` to its end, the simulators answering and `each` called on every turn; prints what
    // it wrote, as the console showed it.
    void finish (ToolProcess& tool, const std::string& shown, const std::function<void()>& each = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + longestRun;

        while (! tool.hasEnded() && std::chrono::steady_clock::now() < deadline)
        {
            pump();
            tool.read();
            if (each)
                each();
            waitForWork (tool.readiness(), deadline);
        }

        tool.read();
        std::cout << "windows: > qtx-updtool " << shown << "\n" << tool.out() << tool.err() << "windows: (" << tool.describeStatus() << ")" << std::endl;
    }

    // Runs qtx-updtool.exe ARGUMENTS to its end; its output and status in `out`, `err`, `status`.
    void run (const std::vector<std::string>& arguments, const std::function<void (ToolProcess&)>& each = {})
    {
        const auto tool = start (arguments);
        std::string shown;
        for (const auto& argument : arguments)
            shown += (shown.empty() ? "" : " ") + (argument == filePath() ? std::string ("QTX-44_UP.upd") : argument);
        finish (*tool, shown, [&] { if (each) each (*tool); });
        out = tool->out();
        err = tool->err();
        status = tool->describeStatus();
    }

    void expectTheFileWhole (std::size_t index) const
    {
        for (int section = 1; section <= 3; ++section)
            EXPECT_EQ (simulators[index]->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section)) << index << ", section " << section;
    }

    std::vector<unsigned char> fileBytes;
    std::optional<UpdateFileNextToProgram> updateFile;
    std::string out, err, status;
};

// The list names the controller as Windows does: its interface path, its release number, free.
TEST_F (WindowsTool, TheListShowsTheControllerAsWindowsNamesIt)
{
    plugAndSettle (addController (0x0100));

    run ({ "list", "--json" });

    ASSERT_EQ (status, "exit 0") << err;
    const auto listed = juce::JSON::parse (juce::String (out));
    ASSERT_EQ (listed.size(), 1) << out;
    EXPECT_NE (lowered (text (listed[0]["node"])).find ("\\\\?\\hid#vid_1209&pid_000d"), std::string::npos) << out;
    EXPECT_EQ (text (listed[0]["firmware"]), "1.00");
    EXPECT_EQ (text (listed[0]["state"]), "free");

    run ({ "list" });
    EXPECT_NE (out.find ("firmware 1.00  free"), std::string::npos) << out;
}

TEST_F (WindowsTool, AWholeUpdateSendsTheExactFile)
{
    plugAndSettle (addController());

    run ({ "flash", filePath() });

    EXPECT_EQ (status, "exit 0") << err;
    EXPECT_EQ (streamOf (0), standardStream);
    expectTheFileWhole (0);
    EXPECT_NE (err.find ("update complete"), std::string::npos) << err;
}

class WindowsToolFault : public WindowsTool, public testing::WithParamInterface<const char*> {};

// Rows of the fault table whose controller answers at once: the tool's own time-outs are a
// user's, minutes long.
TEST_P (WindowsToolFault, EndsWithTheExactCommands)
{
    const auto& c = faultCase (GetParam());
    fileBytes = c.file();
    updateFile.reset();
    updateFile.emplace (fileBytes);
    plugAndSettle (addController());
    simulators[0]->setFault (c.fault());

    run ({ "flash", filePath() });

    EXPECT_EQ (status, c.expectedScreen == SEQ_COMPLETE ? "exit 0" : "exit 1") << err;
    EXPECT_EQ (received (streamOf (0), c), c.expectedStream);
    EXPECT_NE (err.find (c.expectedDiagnostic), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P (Faults, WindowsToolFault, testing::Values ("ok_to_the_last_chunk_fails", "refused_begin_skips_the_section"),
                          [] (const testing::TestParamInfo<const char*>& info) { return std::string (info.param); });

// The cable pulled in the data phase: Windows fails the pending read, the update fails with that
// cause at once (a data reply may take three minutes), and nothing is written after.
TEST_F (WindowsTool, AnUnplugInTheDataPhaseFailsAtOnce)
{
    plugAndSettle (addController());
    simulators[0]->setFault (on (CMD_SECTION_DATA, 1, Answer::unplug(), 2));

    run ({ "flash", filePath() });

    EXPECT_EQ (status, "exit 1") << err;
    EXPECT_EQ (streamOf (0), (Stream { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x2" }));
    EXPECT_NE (err.find ("update failure: data, section 2, chunk 2 of 3: the controller was removed"), std::string::npos) << err;
}

TEST_F (WindowsTool, AControllerPluggedInDuringTheWaitIsTaken)
{
    addController();

    run ({ "flash", "--wait", "300", filePath() }, [&] (ToolProcess& tool)
    {
        if (! gadgets[0]->isPlugged() && (tool.out() + tool.err()).find ("waiting up to 300 s") != std::string::npos)
            gadgets[0]->plug();
    });

    EXPECT_EQ (status, "exit 0") << err;
    EXPECT_EQ (streamOf (0), standardStream);
}

// Two buses, one controller each: both take the update at once, each through its own handle.
TEST_F (WindowsTool, AllUpdatesTheControllersOfTwoBuses)
{
    addController();
    addController();
    for (auto& controller : gadgets)
        plugAndSettle (*controller);

    run ({ "flash", "--all", filePath() });

    EXPECT_EQ (status, "exit 0") << err;
    EXPECT_EQ (streamOf (0), standardStream);
    EXPECT_EQ (streamOf (1), standardStream);
    expectTheFileWhole (0);
    expectTheFileWhole (1);
}

// A second updater finds the controller that the first is updating claimed: it is refused, and
// the list shows it in use. Ctrl+C then stops the first, which tells the controller to finish.
TEST_F (WindowsTool, AClaimedControllerIsRefusedAndCtrlCFinishesIt)
{
    plugAndSettle (addController());
    simulators[0]->setFault (silentFirstChunk());
    const auto first = start ({ "flash", filePath() });
    const auto deadline = std::chrono::steady_clock::now() + longestRun;

    while (! has (streamOf (0), "F3 1 x1") && ! first->hasEnded() && std::chrono::steady_clock::now() < deadline)
    {
        pump();
        first->read();
        waitForWork (first->readiness(), deadline);
    }
    ASSERT_TRUE (has (streamOf (0), "F3 1 x1")) << first->err();

    run ({ "flash", filePath() }, [&] (ToolProcess&) { first->read(); });
    EXPECT_EQ (status, "exit 3") << err;
    EXPECT_NE (err.find ("in use"), std::string::npos) << err;

    run ({ "list", "--json" }, [&] (ToolProcess&) { first->read(); });
    EXPECT_NE (out.find ("\"state\": \"in use\""), std::string::npos) << out;

    first->signal (SIGINT);
    finish (*first, "flash QTX-44_UP.upd  (stopped with Ctrl+C)");

    EXPECT_EQ (first->describeStatus(), "exit 1") << first->err();
    EXPECT_EQ (streamOf (0), stoppedInTheFirstChunk);
}

// Ctrl+C while two controllers are in their data phase: each is told to finish, once.
TEST_F (WindowsTool, CtrlCInTheDataPhaseTellsEachControllerToFinishOnce)
{
    for (int index = 0; index < 2; ++index)
    {
        plugAndSettle (addController());
        simulators.back()->setFault (silentFirstChunk());
    }
    bool stopped = false;

    run ({ "flash", "--all", filePath() }, [&] (ToolProcess& tool)
    {
        if (! stopped && has (streamOf (0), "F3 1 x1") && has (streamOf (1), "F3 1 x1"))
        {
            tool.signal (SIGINT);
            stopped = true;
        }
    });

    EXPECT_TRUE (stopped) << err;
    EXPECT_EQ (status, "exit 1") << err;
    EXPECT_EQ (streamOf (0), stoppedInTheFirstChunk);
    EXPECT_EQ (streamOf (1), stoppedInTheFirstChunk);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::cerr << "usage: windows_tool_tests QTX-UPDTOOL.EXE [GTEST OPTIONS] (WINEPREFIX set)\n";
        return 2;
    }

    // Wine's loader fails on the bed's root (9p under an overlay) to map the sections of an image as
    // large as the tool's: its first instructions fault. A copy in memory runs.
    const std::filesystem::path copied = "/dev/shm/qtx-windows-tool/qtx-updtool.exe";
    std::error_code failed;
    std::filesystem::create_directories (copied.parent_path(), failed);
    std::filesystem::copy_file (argv[1], copied, std::filesystem::copy_options::overwrite_existing, failed);

    if (failed)
    {
        std::cerr << "windows_tool_tests: cannot copy " << argv[1] << " to " << copied << ": " << failed.message() << "\n";
        return 2;
    }

    windowsTool = copied.string();
    unsetenv ("DISPLAY");
    setenv ("WINEDEBUG", "-all", 1);
    setenv ("DBUS_SYSTEM_BUS_ADDRESS", noSystemBus, 1);

    const int result = RUN_ALL_TESTS();

    return result;
}
