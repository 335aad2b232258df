// The updater on a real kernel: Debian's own, booted by tests/kernel/bed.sh, where each controller is
// a USB gadget on a bus of dummy_hcd, its hidraw node is the kernel's own (through usbhid), and udev
// is the real one. It makes gadgets in configfs as root: it runs only in the bed's guest.
//
// What the kernel shows along the way (nodes, paths, errors) is printed as "kernel: ..." lines.
#include "ControllerTree.h"
#include "DiagnosticRecord.h"
#include "FaultCases.h"
#include "FlashHarness.h"
#include "GadgetBench.h"
#include "LinuxPlatform.h"
#include "Listing.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <list>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;
using namespace FlashTesting;
using namespace std::chrono_literals;

namespace
{
    // A udev rule of the test's, in force while this lives.
    class UdevRule
    {
    public:
        UdevRule (const std::string& name, const std::string& text) : file ("/etc/udev/rules.d/" + name)
        {
            std::ofstream (file) << text << "\n";
            reload();
        }

        ~UdevRule()
        {
            std::remove (file.c_str());
            reload();
        }

        UdevRule (const UdevRule&) = delete;
        UdevRule& operator= (const UdevRule&) = delete;

    private:
        static void reload() { EXPECT_EQ (std::system ("udevadm control --reload"), 0); }

        const std::string file;
    };

    std::string sysfsPathOf (const std::string& node)
    {
        char path[PATH_MAX] {};
        const auto link = "/sys/class/hidraw/" + node.substr (node.rfind ('/') + 1);
        return realpath (link.c_str(), path) != nullptr ? path : "";
    }
}

class KernelTest : public testing::Test, protected GadgetBench
{
protected:
    void SetUp() override
    {
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", noSystemBus, 1);
        setenv ("DBUS_SESSION_BUS_ADDRESS", noSessionBus, 1);
        useUpdateFile (standardFile());
    }

    void useUpdateFile (const std::vector<unsigned char>& bytes)
    {
        fileBytes = bytes;
        updateFile.reset();
        updateFile.emplace (bytes);
    }

    std::string filePath() const { return updateFile->file.getFullPathName().toStdString(); }

    // Runs `qtx-updtool flash ARGUMENTS FILE` in this process, the simulators answering, `each` called
    // on every turn.
    int flash (const TransferTimeouts& timeouts, std::vector<std::string> arguments = {}, const std::function<void()>& each = {})
    {
        arguments.push_back (filePath());
        const EveryMillisecond turns ([&]
        {
            pump();
            if (each)
                each();
        });
        return Flash::run (arguments, platform, timeouts, { out.writer(), err.writer(), false, diagnostics.recorder() });
    }

    bool tookTheUpdate (std::size_t index) const
    {
        const auto node = gadgets[index]->hidrawNode();
        return streamOf (index) == standardStream && diagnostics.said (node + ": update complete");
    }

    void expectTheFileWhole (std::size_t index) const
    {
        for (int section = 1; section <= 3; ++section)
            EXPECT_EQ (simulators[index]->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section)) << index << ", section " << section;
    }

    DiagnosticRecord diagnostics;
    LinuxPlatform platform;
    std::vector<unsigned char> fileBytes;
    std::optional<UpdateFileNextToProgram> updateFile;
    Written out, err;
};

// The list names the controller as the kernel does: its node, its port, its release number.
TEST_F (KernelTest, TheListShowsTheControllerAsTheKernelNamesIt)
{
    auto& controller = addController (0x0100);
    plugAndSettle (controller);
    std::ostringstream listing, problems;

    ASSERT_EQ (Listing::run (true, listing, problems), 0) << problems.str();
    const auto listed = juce::JSON::parse (juce::String (listing.str()));
    ASSERT_EQ (listed.size(), 1) << listing.str();
    EXPECT_EQ (text (listed[0]["node"]), controller.hidrawNode());
    EXPECT_EQ (text (listed[0]["usb"]), "1-1");
    EXPECT_EQ (text (listed[0]["firmware"]), "1.00");
    EXPECT_EQ (text (listed[0]["state"]), "free");
    std::cout << "kernel: " << controller.hidrawNode() << " is " << sysfsPathOf (controller.hidrawNode()) << "; listed as "
              << listing.str();
}

TEST_F (KernelTest, AWholeUpdateSendsTheExactFile)
{
    plugAndSettle (addController());

    EXPECT_EQ (flash (quick), Flash::complete) << err.text() << diagnostics.text();
    EXPECT_EQ (streamOf (0), standardStream);
    expectTheFileWhole (0);
}

class KernelFault : public KernelTest, public testing::WithParamInterface<const char*> {};

// Rows of the fault table the emulated controllers meet, each ending with the finish it owes.
TEST_P (KernelFault, EndsWithTheExactCommands)
{
    const auto& c = faultCase (GetParam());
    useUpdateFile (c.file());
    plugAndSettle (addController());
    simulators[0]->setFault (c.fault());
    simulators[0]->setBusyPolls (c.busyPolls);

    const int status = flash (c.timeouts);

    EXPECT_EQ (status, c.expectedScreen == SEQ_COMPLETE ? Flash::complete : Flash::failed) << err.text();
    EXPECT_EQ (received (streamOf (0), c), c.expectedStream);
    EXPECT_TRUE (diagnostics.said (c.expectedDiagnostic)) << diagnostics.text();
}

INSTANTIATE_TEST_SUITE_P (Faults, KernelFault,
                          testing::Values ("silent_chunk_fails_and_finishes", "busy_for_ever_fails_at_the_finish_limit",
                                           "refused_begin_skips_the_section"),
                          [] (const testing::TestParamInfo<const char*>& info) { return std::string (info.param); });

// The cable pulled in the data phase: the kernel's node goes, the update fails with that cause, and
// nothing is written after.
TEST_F (KernelTest, AnUnplugInTheDataPhaseFailsAtOnce)
{
    plugAndSettle (addController());
    simulators[0]->setFault (on (CMD_SECTION_DATA, 1, Answer::unplug(), 2));
    std::chrono::steady_clock::time_point unplugged {};

    // A data reply may take a minute: a failure sooner is the unplug's.
    const int status = flash ({ 1000, 60000, 150, 5 }, {}, [&]
    {
        if (unplugged == std::chrono::steady_clock::time_point {} && ! gadgets[0]->isPlugged())
            unplugged = std::chrono::steady_clock::now();
    });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - unplugged);

    EXPECT_EQ (status, Flash::failed);
    EXPECT_EQ (streamOf (0), (Stream { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x2" }));
    EXPECT_TRUE (diagnostics.said ("update failure: data, section 2, chunk 2 of 3: the controller was removed")) << diagnostics.text();
    std::cout << "kernel: the unplug ended the update " << took.count() << " ms after it" << std::endl;
}

// What the kernel's node does once its device has gone: poll says so, reads and writes fail.
TEST_F (KernelTest, AnUnpluggedNodeHangsUpAndRefusesReports)
{
    auto& controller = addController();
    plugAndSettle (controller);
    const auto node = controller.hidrawNode();
    const int fd = open (node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (fd, 0) << std::strerror (errno);

    controller.unplug();
    pollfd watched { fd, POLLIN, 0 };
    ASSERT_EQ (poll (&watched, 1, 10000), 1) << "the node stayed silent";
    unsigned char report[65] {};
    const auto wrote = write (fd, report, sizeof (report));
    const int writeError = errno;
    const auto got = read (fd, report, 64);
    const int readError = errno;
    close (fd);

    EXPECT_NE (watched.revents & (POLLHUP | POLLERR), 0);
    EXPECT_EQ (wrote, -1);
    EXPECT_EQ (got, -1);
    std::cout << "kernel: after the unplug, poll gives revents 0x" << std::hex << watched.revents << std::dec << ", a write fails with "
              << std::strerror (writeError) << " (errno " << writeError << "), a read with " << std::strerror (readError) << " (errno "
              << readError << ")" << std::endl;
}

TEST_F (KernelTest, AControllerPluggedInDuringTheWaitIsTaken)
{
    addController();
    bool plugged = false;

    const int status = flash (quick, { "--wait", "120" }, [&]
    {
        if (! std::exchange (plugged, true))
            gadgets[0]->plug();
    });

    EXPECT_EQ (status, Flash::complete) << err.text();
    EXPECT_EQ (streamOf (0), standardStream);
}

// Three buses, one controller each; the second fails, the others are not disturbed.
TEST_F (KernelTest, AllUpdatesThreeBusesAndOneFailureDisturbsNoOther)
{
    for (int index = 0; index < 3; ++index)
        addController();
    simulators[1]->setFault (on (CMD_SECTION_DATA, 0, Answer::silence(), 1));
    for (auto& controller : gadgets)
        plugAndSettle (*controller);

    EXPECT_EQ (flash (quick, { "--all" }), Flash::failed) << err.text();
    EXPECT_EQ (streamOf (0), standardStream);
    EXPECT_EQ (streamOf (1), (Stream { "F0", "F1 1", "F3 1 x1", "F2" }));
    EXPECT_EQ (streamOf (2), standardStream);
    expectTheFileWhole (0);
    expectTheFileWhole (2);
    for (const auto* row : { "1-1       1.00    1.01     complete", "2-1       1.00    unknown  failed", "3-1       1.00    1.01     complete" })
        EXPECT_NE (out.text().find (row), std::string::npos) << row << "\n" << out.text();
}

// The bench of the command line as udev times it: each controller plugged in once the one before has
// begun, each taken as it arrives.
TEST_F (KernelTest, AllWithWaitTakesControllersPluggedInOneAfterAnother)
{
    for (int index = 0; index < 3; ++index)
        addController();
    OneAfterAnother plugging ({ gadgets[0].get(), gadgets[1].get(), gadgets[2].get() },
                              { simulators[0].get(), simulators[1].get(), simulators[2].get() });
    EndByHand operatorAtTheBench;

    const int status = flash (quick, { "--all", "--wait", "600" }, [&]
    {
        plugging.turn();
        operatorAtTheBench.when (plugging.allPlugged() && tookTheUpdate (0) && tookTheUpdate (1) && tookTheUpdate (2));
    });

    EXPECT_TRUE (operatorAtTheBench.endedDone()) << diagnostics.text();
    EXPECT_EQ (status, Flash::complete) << err.text();
}

// A production line: each controller as it is plugged in; one plugged back after its update (its new
// firmware read from the kernel's device) is left alone.
TEST_F (KernelTest, WatchTakesEachPlugAndLeavesAnUpdatedControllerAlone)
{
    addController();
    addController();
    int step = 0;
    EndByHand operatorAtTheLine;

    const int status = flash (quick, { "--watch" }, [&]
    {
        const auto written = out.text();
        if (step == 0)
            gadgets[0]->plug(), ++step;
        else if (step == 1 && written.find ("(USB port 1-1): complete") != std::string::npos)
        {
            gadgets[0]->unplug();
            gadgets[0]->setRelease (0x0101);
            gadgets[0]->plug();
            ++step;
        }
        else if (step == 2 && written.find ("(USB port 1-1): up to date") != std::string::npos)
            gadgets[1]->plug(), ++step;
        operatorAtTheLine.when (step == 3 && written.find ("(USB port 2-1): complete") != std::string::npos);
    });

    EXPECT_TRUE (operatorAtTheLine.endedDone()) << out.text();
    EXPECT_EQ (status, Flash::complete) << err.text() << out.text() << diagnostics.text();
    EXPECT_EQ (countOf (simulators[0]->commands(), CMD_HEADER), 1);
    EXPECT_EQ (streamOf (1), standardStream);
}

namespace
{
    const CommandCase lateAccessCases[] = {
        { "first_controller", { "flash" } },
        { "all", { "flash", "--all" } },
    };
}

class KernelLateAccess : public KernelTest, public testing::WithParamInterface<CommandCase> {};

// An ordinary user, and a rule whose program opens the node to everyone a moment after the kernel
// has made it: the tool, started in between, waits for udev rather than refuse the controller.
TEST_P (KernelLateAccess, AControllerIsTakenOnceUdevHasOpenedItToTheUser)
{
    const UdevRule late ("61-qtx-test-late-access.rules",
                         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1209\", MODE=\"0600\", RUN+=\"/bin/sh -c 'sleep 2; chmod 0666 /dev/%k'\"");
    auto& controller = addController();
    ASSERT_EQ (chmod (filePath().c_str(), 0644), 0);
    controller.plug();

    // The kernel has made the node; udev's program still sleeps.
    ASSERT_TRUE (waitForNode (controller));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    struct stat node {};
    ASSERT_EQ (stat (controller.hidrawNode().c_str(), &node), 0);
    std::cout << "kernel: " << controller.hidrawNode() << " appeared with mode " << std::oct << (node.st_mode & 07777) << std::dec << std::endl;

    auto arguments = GetParam().arguments;
    arguments.push_back (filePath());
    ToolProcess tool (arguments, 0, { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" });

    while (! tool.hasEnded() && std::chrono::steady_clock::now() < deadline)
    {
        pump();
        tool.read();
        waitForWork (tool.readiness(), deadline);
    }

    tool.read();
    EXPECT_EQ (tool.describeStatus(), "exit 0") << tool.err();
    EXPECT_EQ (streamOf (0), standardStream);
    EXPECT_EQ (tool.err().find ("may not be opened"), std::string::npos) << tool.err();
}

INSTANTIATE_TEST_SUITE_P (Commands, KernelLateAccess, testing::ValuesIn (lateAccessCases), nameOf);

// A bench names its ports with udev rules; --device takes the link.
TEST_F (KernelTest, APortsLinkNamesTheControllerThere)
{
    const UdevRule port ("61-qtx-test-port.rules", "SUBSYSTEM==\"hidraw\", KERNELS==\"2-1\", SYMLINK+=\"qtx-port2\"");
    addController();
    addController();
    for (auto& controller : gadgets)
        plugAndSettle (*controller);

    EXPECT_EQ (flash (quick, { "--device", "/dev/qtx-port2" }), Flash::complete) << err.text();
    EXPECT_TRUE (streamOf (0).empty());
    EXPECT_EQ (streamOf (1), standardStream);
}

// The project's rule, installed as the package installs it, gives the node the "uaccess" tag: the
// user at the seat may open it.
TEST_F (KernelTest, TheProjectsRuleTagsTheNodeForTheSeatsUser)
{
    std::ifstream rule (QTX_UDEV_RULE);
    std::stringstream text;
    text << rule.rdbuf();
    ASSERT_FALSE (text.str().empty()) << QTX_UDEV_RULE;
    const UdevRule installed ("70-qtx44.rules", text.str());
    auto& controller = addController();
    plugAndSettle (controller);

    const auto command = "udevadm test " + sysfsPathOf (controller.hidrawNode()) + " 2>&1";
    std::string tested;
    if (std::FILE* output = popen (command.c_str(), "r"))
    {
        char buffer[4096];
        for (std::size_t count; (count = std::fread (buffer, 1, sizeof (buffer), output)) > 0;)
            tested.append (buffer, count);
        pclose (output);
    }

    EXPECT_NE (tested.find ("70-qtx44.rules"), std::string::npos) << tested;
    const auto tags = tested.find ("\nTAGS=");
    ASSERT_NE (tags, std::string::npos) << tested;
    const auto line = tested.substr (tags + 1, tested.find ('\n', tags + 1) - tags - 1);
    EXPECT_NE (line.find (":uaccess:"), std::string::npos) << line;
    std::cout << "kernel: udevadm test on the node: " << line << std::endl;
}

// The kernel still gives a controller the tree that the emulated controllers follow (the recording
// in tests/kernel/qtx44-gadget.umockdev). When it does not, the fresh recording is printed: the
// fixture to keep, once the emulation follows it.
TEST_F (KernelTest, TheKernelsTreeIsTheOneTheEmulationFollows)
{
    auto& controller = addController (0x0100);
    plugAndSettle (controller);
    std::string fresh;

    if (std::FILE* output = popen (("umockdev-record " + controller.hidrawNode()).c_str(), "r"))
    {
        char buffer[4096];
        for (std::size_t count; (count = std::fread (buffer, 1, sizeof (buffer), output)) > 0;)
            fresh.append (buffer, count);
        pclose (output);
    }

    std::istringstream recordedNow (fresh);
    std::ifstream kept (QTX_KERNEL_RECORDING);
    const auto now = ControllerTree::recorded (recordedNow);
    ASSERT_EQ (now.size(), 4u) << fresh;
    EXPECT_EQ (now, ControllerTree::recorded (kept)) << "the kernel's tree now:\n" << fresh;
}
