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
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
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

    // The controller's answer to the first command with `code`, held back until the test lets it
    // go: the update waits there for as long as the test needs, with nothing due that could end it
    // (a data reply may take three minutes; the header's, ten seconds).
    class HeldAnswer
    {
    public:
        HeldAnswer (ControllerSimulator& simulator, unsigned char code) : held (std::make_shared<Held>())
        {
            simulator.setFault ([held = held, code] (const Report& command, int, const Answer& normal) -> std::optional<Answer>
            {
                const std::scoped_lock guard (held->lock);
                if (command[0] != code || held->answer)
                    return std::nullopt;
                held->answer = normal;
                return Answer::silence();
            });
        }

        bool arrived() const
        {
            const std::scoped_lock guard (held->lock);
            return held->answer.has_value();
        }

        // Gives the answer the controller would have given at once.
        void letGo (ControllerPort& controller) const
        {
            Report reply (UpdateReports::reportSize, 0);
            {
                const std::scoped_lock guard (held->lock);
                ASSERT_TRUE (held->answer && held->answer->kind == Answer::Kind::reply) << "no answer was held";
                reply[0] = held->answer->code;
                reply[1] = held->answer->percent;
            }
            controller.sendInputReport (reply);
        }

    private:
        // Shared with the fault, which the simulator calls on its device's thread.
        struct Held
        {
            std::mutex lock;
            std::optional<Answer> answer;
        };

        std::shared_ptr<Held> held;
    };

    // The JSON events of `kind` among the whole lines a tool has written so far; of those, the ones
    // whose `field` is `value`, when a field is given.
    std::vector<juce::var> eventsOf (const std::string& out, const std::string& kind, const char* field = nullptr, const std::string& value = {})
    {
        std::vector<juce::var> events;

        for (const auto& event : jsonLines (out.substr (0, out.rfind ('\n') + 1)))
            if (text (event["event"]) == kind && (field == nullptr || text (event[field]) == value))
                events.push_back (event);

        return events;
    }

    // How each plug of the controller at USB port `usb` ended, in order.
    std::vector<std::string> outcomesAt (const std::string& out, const std::string& usb)
    {
        std::vector<std::string> outcomes;
        for (const auto& event : eventsOf (out, "outcome", "usb", usb))
            outcomes.push_back (text (event["outcome"]));
        return outcomes;
    }

    using Outcomes = std::vector<std::string>;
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

    // Answers for the simulators and reads what each of `tools` writes until `done` holds, or for
    // at most `within` (false then). It wakes for a command reaching a simulator, an answer falling
    // due, a tool's output or its end.
    bool runUntil (std::initializer_list<ToolProcess*> tools, const std::function<bool()>& done,
                   std::chrono::steady_clock::duration within = std::chrono::minutes (2))
    {
        const auto deadline = std::chrono::steady_clock::now() + within;

        for (;;)
        {
            pump();
            std::vector<pollfd> watched;

            // One that has ended has all its output in its pipes by now.
            for (auto* tool : tools)
            {
                tool->hasEnded();
                tool->read();
                const auto ready = tool->readiness();
                watched.insert (watched.end(), ready.begin(), ready.end());
            }

            if (done())
                return true;

            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            waitForWork (watched, deadline);
        }
    }

    // Ctrl+C, as the operator ends a watch, and the tool's end.
    void endByHand (ToolProcess& tool)
    {
        if (! tool.hasEnded())
            tool.signal (SIGINT);
        EXPECT_TRUE (runUntil ({ &tool }, [&tool] { return tool.hasEnded(); })) << "Ctrl+C did not end it\n" << tool.err();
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

    const int status = flash (quick, { "--all", "--watch" }, [&]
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

// A unit of a newer batch beside an old one on a production line, their release numbers as the
// kernel read them: the old one is updated, the newer one is sent nothing, and the exit status says so.
TEST_F (KernelTest, AWatchSendsANewerControllerNothingAndUpdatesAnOlderOne)
{
    auto& newer = addController (0x0105);   // the file carries 1.01
    auto& older = addController (0x0100);
    plugAndSettle (newer);
    plugAndSettle (older);
    ToolProcess watch ({ "flash", "--all", "--watch", "--json", filePath() });

    const bool bothEnded = runUntil ({ &watch }, [&]
    {
        return watch.hasEnded() || (! outcomesAt (watch.out(), newer.usbPort()).empty() && ! outcomesAt (watch.out(), older.usbPort()).empty());
    });
    endByHand (watch);

    EXPECT_TRUE (bothEnded) << watch.out() << watch.err();
    EXPECT_EQ (outcomesAt (watch.out(), newer.usbPort()), Outcomes { "newer" }) << watch.out();
    EXPECT_EQ (outcomesAt (watch.out(), older.usbPort()), Outcomes { "complete" });
    EXPECT_EQ (streamOf (0), Stream {}) << "the newer controller was sent something";
    EXPECT_EQ (streamOf (1), standardStream);
    expectTheFileWhole (1);
    EXPECT_EQ (watch.describeStatus(), "exit " + std::to_string (Flash::newerFirmware)) << watch.err();
    const auto summaries = eventsOf (watch.out(), "summary");
    ASSERT_EQ (summaries.size(), 1u) << watch.out();
    EXPECT_EQ ((int) summaries[0]["newer"], 1);
    EXPECT_EQ ((int) summaries[0]["complete"], 1);
}

// Another updater has the controller when the watch starts. A real controller restarts into its
// new firmware a moment after it has answered the finish: by then that updater has let go of it,
// and the watch has taken it at once, its old firmware as the kernel still shows it. The restart
// comes while the watch checks that the controller is silent, before anything is sent: that plug
// is gone, not failed, and the new one is up to date. The watch sends it nothing at all.
TEST_F (KernelTest, AWatchSendsNothingToAControllerRestartingAfterAnotherUpdatersUpdate)
{
    auto& controller = addController (0x0100);
    plugAndSettle (controller);
    const auto port = controller.usbPort();
    const HeldAnswer dataPhase (*simulators[0], CMD_SECTION_DATA);
    ToolProcess first ({ "flash", filePath() });

    runUntil ({ &first }, [&] { return dataPhase.arrived() || first.hasEnded(); });
    ASSERT_TRUE (dataPhase.arrived()) << first.err();

    ToolProcess watch ({ "flash", "--all", "--watch", "--json", filePath() });
    const auto found = [&] { return eventsOf (watch.out(), "found", "usb", port); };
    runUntil ({ &first, &watch }, [&] { return ! found().empty() || watch.hasEnded(); });
    ASSERT_FALSE (found().empty()) << watch.out() << watch.err();
    EXPECT_EQ (text (found()[0]["state"]), "in use") << watch.out();
    const auto node = text (found()[0]["node"]);
    dataPhase.letGo (controller);

    // Its progress at 0 % says it has taken the controller; nothing has been sent yet.
    const auto began = [&] { return ! eventsOf (watch.out(), "progress", "node", node).empty(); };
    runUntil ({ &first, &watch }, [&] { return began() || watch.hasEnded(); });
    ASSERT_TRUE (began()) << "the watch did not take the controller let go of\n" << first.err() << watch.out() << watch.err();
    const auto restarted = std::chrono::steady_clock::now();
    controller.unplug();
    controller.setRelease (0x0101);
    controller.plug();

    runUntil ({ &first, &watch }, [&] { return ! outcomesAt (watch.out(), port).empty() || watch.hasEnded(); });
    std::cout << "kernel: the watch told how the plug that restarted ended "
              << std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - restarted).count()
              << " ms after the restart" << std::endl;
    const bool bothPlugsEnded = runUntil ({ &first, &watch }, [&]
    {
        return watch.hasEnded() || (first.hasEnded() && outcomesAt (watch.out(), port).size() == 2);
    });
    endByHand (watch);

    EXPECT_TRUE (bothPlugsEnded) << watch.out() << watch.err();
    EXPECT_EQ (first.describeStatus(), "exit 0") << first.err();
    EXPECT_EQ (streamOf (0), standardStream) << "the first updater's commands, and nothing from the watch";
    EXPECT_EQ (outcomesAt (watch.out(), port), (Outcomes { "gone", "up to date" })) << watch.out() << watch.err();
    const auto outcomes = eventsOf (watch.out(), "outcome");
    ASSERT_FALSE (outcomes.empty());
    EXPECT_EQ (text (outcomes[0]["cause"]), "it left before its update began");
    EXPECT_EQ (watch.err().find ("update started"), std::string::npos) << "said before anything was sent";
    EXPECT_EQ (watch.describeStatus(), "exit 0") << watch.err();
}

// A hang-up while a watch updates a controller (its terminal closed, its ssh session dropped): the
// update goes on to its end, and then the watch ends by itself, taking no controller plugged in
// after the hang-up.
TEST_F (KernelTest, AHangUpEndsAWatchOnceItsUpdateHasEnded)
{
    auto& updating = addController (0x0100);
    auto& pluggedAfter = addController (0x0100);
    plugAndSettle (updating);
    // The update waits in its data phase until udev has told of the later plug.
    const HeldAnswer dataPhase (*simulators[0], CMD_SECTION_DATA);
    ToolProcess watch ({ "flash", "--all", "--watch", filePath() });

    runUntil ({ &watch }, [&] { return countOf (simulators[0]->commands(), CMD_HEADER) > 0 || watch.hasEnded(); });
    ASSERT_EQ (countOf (simulators[0]->commands(), CMD_HEADER), 1) << watch.out() << watch.err();
    watch.signal (SIGHUP);
    // Whatever it says of the hang-up, the plug comes after it.
    runUntil ({ &watch }, [&] { return watch.err().find ("hang-up") != std::string::npos || watch.hasEnded(); });
    ASSERT_NE (watch.err().find ("hang-up"), std::string::npos) << watch.describeStatus() << "\n" << watch.err();
    plugAndSettle (pluggedAfter);
    dataPhase.letGo (updating);

    const bool endedByItself = runUntil ({ &watch }, [&] { return watch.hasEnded(); });

    EXPECT_TRUE (endedByItself) << "the watch went on after the hang-up\n" << watch.out() << watch.err();
    EXPECT_NE (watch.err().find ("hang-up: the update under way goes on to its end; then the command ends, and takes no new controller"),
               std::string::npos);
    EXPECT_EQ (watch.describeStatus(), "exit 0");
    EXPECT_EQ (streamOf (0), standardStream);
    expectTheFileWhole (0);
    EXPECT_EQ (streamOf (1), Stream {}) << "the watch took a controller plugged in after the hang-up";
    EXPECT_NE (watch.out().find ("total: 1 controller, 1 complete"), std::string::npos);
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
    struct stat node {};
    ASSERT_EQ (stat (controller.hidrawNode().c_str(), &node), 0);
    std::cout << "kernel: " << controller.hidrawNode() << " appeared with mode " << std::oct << (node.st_mode & 07777) << std::dec << std::endl;

    auto arguments = GetParam().arguments;
    arguments.push_back (filePath());
    ToolProcess tool (arguments, 0, { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" });

    runUntil ({ &tool }, [&tool] { return tool.hasEnded(); }, 60s);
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
