// Start sends the update file to a simulated controller behind the real device link; every fault
// the controller can show ends on its screen, with the exact stream of commands it received.
#include "DbusMocks.h"
#include "EventLoop.h"
#include "FaultTable.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Faults;

class TransferTest : public SimulatedControllerTest
{
protected:
    // A controller on the ready screen, the given file beside the program.
    void ready (const std::vector<unsigned char>& file, const TransferTimeouts& timeouts = quick)
    {
        plugIn (file);
        start (timeouts);
        pressOk();
        ASSERT_EQ (component->getSequence(), SEQ_READY);
    }

    // What a click on Start does, now rather than from the message loop (as triggerClick would).
    void pressStart() { component->buttonClicked (&component->getOkButton()); }

    // Runs the message loop, the simulator and `each` until the worker has ended and its outcome is
    // on the screen.
    bool runTransfer (const std::function<void()>& each = {}, std::chrono::seconds limit = 60s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;

        while (component->getSequence() < SEQ_COMPLETE || component->isThreadRunning())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            EventLoop::dispatchFor (std::chrono::milliseconds (1));
            simulator->pump();
            if (each)
                each();
        }

        settle();
        return true;
    }
};

TEST_F (TransferTest, WholeFileArrivesAndTheUpdateCompletes)
{
    ready (UpdateFileNextToProgram::valid ("101", 300, 125, 62));
    pressStart();
    ASSERT_TRUE (runTransfer());

    EXPECT_EQ (component->getSequence(), SEQ_COMPLETE);
    const std::vector<std::string> expected { "F0", "F1 1", "F3 1 x5", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" };
    EXPECT_EQ (stream(), expected);

    for (int section = 1; section <= 3; ++section)
        EXPECT_EQ (simulator->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section)) << "section " << section;

    // 125 bytes: the third chunk carries one byte and 61 zeros.
    const auto commands = simulator->commands();
    const auto& lastOfSection2 = commands[10];
    ASSERT_EQ (lastOfSection2[0], CMD_SECTION_DATA);
    EXPECT_EQ (lastOfSection2[2], UpdateFileBuilder::payloadOf (fileBytes, 2)[124]);
    EXPECT_TRUE (std::all_of (lastOfSection2.begin() + 3, lastOfSection2.end(), [] (unsigned char b) { return b == 0; }));

    EXPECT_TRUE (screenText().startsWith ("The update of your version of the QTX-44 firmware is now complete."));
    EXPECT_EQ (component->getCancelButton().getButtonText(), "OK");
}

TEST_F (TransferTest, HeaderCarriesVersionAndTwentyFourBitSizes)
{
    ready (UpdateFileNextToProgram::valid ("101", 0x012345 - 125, 124, 1));
    pressStart();
    ASSERT_TRUE (runTransfer());

    const auto header = simulator->commands().front();
    EXPECT_EQ (header[2], 0x06);
    EXPECT_EQ (header[3], 0x50);
    EXPECT_EQ (header[4], 0x45);
    EXPECT_EQ (header[5], 0x23);
    EXPECT_EQ (header[6], 0x01);
    EXPECT_EQ (component->getSequence(), SEQ_COMPLETE);
    // 124 bytes go in exactly two chunks.
    EXPECT_EQ (stream()[4], "F3 2 x2");
}

class TransferFault : public TransferTest, public testing::WithParamInterface<FaultCase> {};

TEST_P (TransferFault, EndsOnItsScreenAfterTheExactCommands)
{
    const auto& c = GetParam();
    ready (c.file(), c.timeouts);
    simulator->setFault (c.fault());
    simulator->setBusyPolls (c.busyPolls);

    if (c.changeFileAfterCheck != nullptr)
        c.changeFileAfterCheck (updateFile->file);

    pressStart();
    ASSERT_TRUE (runTransfer());

    expectOutcome (c);
    EXPECT_EQ (component->getSequence(), c.expectedScreen);
    EXPECT_EQ (component->getCancelButton().getButtonText(), "OK");
    EXPECT_FALSE (component->getProgressBar().isVisible());
}

INSTANTIATE_TEST_SUITE_P (Faults, TransferFault, testing::ValuesIn (faultCases),
                          [] (const testing::TestParamInfo<FaultCase>& info) { return std::string (info.param.name); });

TEST_F (TransferTest, SkippedSectionKeepsItsDescriptorWithTheWriteBitClear)
{
    ready (secondSectionNotWritten());
    pressStart();
    ASSERT_TRUE (runTransfer());

    const auto header = simulator->commands().front();
    EXPECT_EQ (header[7], 0x81);
    EXPECT_EQ (header[13], 0x02);
    EXPECT_EQ (header[14], 90);
    EXPECT_EQ (header[19], 0x83);
    EXPECT_TRUE (simulator->firmware (2).empty());
}

TEST_F (TransferTest, ChatterThroughTheQuietCheckSendsNothing)
{
    // Reports ten times closer together than one quiet wait, more of them than the ten waits need
    // (the first may come before the updating screen, when nobody listens yet).
    const TransferTimeouts patient { 1000, 1000, 500, 5 };
    ready (standardFile(), patient);
    pressStart();
    simulator->chatter (15, std::chrono::milliseconds (patient.quietCheck / 10));
    ASSERT_TRUE (runTransfer());

    EXPECT_TRUE (simulator->commands().empty());
    EXPECT_EQ (component->getSequence(), SEQ_FAILED);
}

TEST_F (TransferTest, ProgressFollowsTheControllersPercentages)
{
    ready (standardFile());
    simulator->setBusyPolls (3);
    std::vector<double> seen;
    pressStart();
    ASSERT_TRUE (runTransfer ([&]
    {
        const double value = component->getProgressBar().isVisible() ? MainComponentProbe::progress (*component) : -1;
        if (value >= 0 && (seen.empty() || seen.back() != value))
            seen.push_back (value);
    }));

    ASSERT_FALSE (seen.empty());
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_EQ (seen.back(), 1.0);
    EXPECT_EQ (component->getSequence(), SEQ_COMPLETE);
}

// The production time-out: a header nobody answers fails after ten seconds, not before.
TEST_F (TransferTest, SilentHeaderFailsAfterTheRealTimeOut)
{
    ready (standardFile(), TransferTimeouts {});
    simulator->setFault (on (CMD_HEADER, 0, Answer::silence()));
    pressStart();

    const auto started = std::chrono::steady_clock::now();
    bool failedEarly = false;
    ASSERT_TRUE (runTransfer ([&]
    {
        if (component->getSequence() == SEQ_FAILED && std::chrono::steady_clock::now() - started < 10s)
            failedEarly = true;
    }, 40s));

    EXPECT_FALSE (failedEarly);
    EXPECT_EQ (stream(), std::vector<std::string> { "F0" });
    EXPECT_EQ (component->getSequence(), SEQ_FAILED);
}

namespace
{
    struct HoldCase
    {
        const char* name;
        bool logindRefusesTheLid;
        const char* expectedWhat;
        const char* expectedNote;   // what the diagnostics say could not be held off; none when all is held
    };

    void PrintTo (const HoldCase& c, std::ostream* out) { *out << c.name; }

    const HoldCase holdCases[] = {
        { "everything", false, "sleep:shutdown:idle:handle-lid-switch", nullptr },
        // A system that lets no program hold off the lid still has sleep and shut-down held off.
        { "all_but_the_lid", true, "sleep:shutdown:idle",
          "a closed lid is not held off: logind refused handle-lid-switch (Access denied to handle-lid-switch)" },
    };
}

class HeldOff : public TransferTest, public testing::WithParamInterface<HoldCase> {};

// From Start to the final screen logind holds a lock that keeps the machine from sleeping, shutting
// down or suspending on a closed lid under the update, and the desktop's portal holds off the
// session's own suspend, idle and log-out; both are let go of when the outcome shows.
TEST_P (HeldOff, FromStartToTheFinalScreen)
{
    const auto& c = GetParam();
    const MockLogind logind (c.logindRefusesTheLid);
    const MockPortal portal;
    ready (standardFile());
    simulator->setFault (everyAnswerLate (20ms));
    ASSERT_TRUE (logind.inhibitors().empty());

    pressStart();
    std::vector<MockLogind::Inhibitor> duringData;
    std::vector<std::string> portalCalls;
    ASSERT_TRUE (runTransfer ([&]
    {
        if (duringData.empty() && countOf (simulator->commands(), CMD_SECTION_DATA) > 0 && component->getSequence() == SEQ_UPDATING)
        {
            duringData = logind.inhibitors();
            portalCalls = portal.calls();
            ASSERT_FALSE (duringData.empty()) << "no lock during the data phase";
        }
    }));

    ASSERT_EQ (duringData.size(), 1u);
    EXPECT_EQ (duringData[0].what, c.expectedWhat);
    EXPECT_EQ (duringData[0].who, "QTXUpdateProgram");
    EXPECT_EQ (duringData[0].why, "Updating the QTX-44 firmware");
    EXPECT_EQ (duringData[0].mode, "block");
    // A window the portal knows has its X id here; the component under test has no window on a display.
    EXPECT_EQ (portalCalls, std::vector<std::string> { R"(Inhibit "" 13 {"reason": "Updating the QTX-44 firmware"})" });
    EXPECT_EQ (component->getSequence(), SEQ_COMPLETE);

    if (c.expectedNote != nullptr)
        EXPECT_TRUE (said (c.expectedNote)) << diagnosticText();
    else
        EXPECT_FALSE (said ("not held off")) << diagnosticText();

    // logind lets go once it sees the descriptor closed; the portal is asked to.
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return logind.inhibitors().empty(); }));
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return portal.calls().size() == 2; }));
    EXPECT_EQ (portal.calls().back(), "Close");
}

INSTANTIATE_TEST_SUITE_P (Locks, HeldOff, testing::ValuesIn (holdCases),
                          [] (const testing::TestParamInfo<HoldCase>& info) { return std::string (info.param.name); });

// Without a system bus the update goes on, and the diagnostics say that nothing holds off sleep.
TEST_F (TransferTest, WithoutLogindTheUpdateGoesOnAndSaysSo)
{
    ready (standardFile());
    pressStart();
    ASSERT_TRUE (runTransfer());

    EXPECT_EQ (component->getSequence(), SEQ_COMPLETE);
    EXPECT_TRUE (said ("sleep and shut-down are not held off: no system bus")) << diagnosticText();
}

// A system bus that takes the connection and never says a word: neither logind's answer nor the
// bus's own greeting comes.
class SilentSystemBus
{
public:
    SilentSystemBus() : path (testing::TempDir() + "qtx-silent-bus-" + std::to_string (getpid()))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        unlink (path.c_str());

        if (listener < 0 || bind (listener, (const sockaddr*) &address, sizeof (address)) != 0 || listen (listener, 4) != 0)
            throw std::runtime_error ("cannot make the silent bus at " + path);

        setenv ("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    }

    ~SilentSystemBus()
    {
        close (listener);
        unlink (path.c_str());
    }

private:
    const std::string path;
    const int listener = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
};

// A quit while the worker still waits for logind is as prompt as one in any other wait: the request
// for the lock ends well within the time a quit gives the worker, and nothing reaches the controller.
TEST_F (TransferTest, AQuitWhileLogindIsSilentEndsTheWorkerInTime)
{
    const SilentSystemBus bus;
    ready (standardFile());
    pressStart();
    component->quitSequence();   // returns once the worker has ended, or after its limit

    EXPECT_FALSE (component->isThreadRunning());
    ASSERT_TRUE (runTransfer());
    EXPECT_EQ (stream(), std::vector<std::string> {});
    EXPECT_EQ (component->getSequence(), SEQ_FAILED);
    EXPECT_TRUE (said ("sleep and shut-down are not held off: logind gave no answer within")) << diagnosticText();
    EXPECT_TRUE (said ("quit requested")) << diagnosticText();
}

class QuitDuringTransfer : public TransferTest, public testing::WithParamInterface<QuitCase> {};

TEST_P (QuitDuringTransfer, StopsTheWorkerAtItsNextWaitAndSendsNothingNew)
{
    const auto& c = GetParam();
    ready (standardFile());
    answerSlowly();
    pressStart();

    bool quit = false;
    ASSERT_TRUE (runTransfer ([&]
    {
        if (quit || component->getSequence() != SEQ_UPDATING)
            return;
        const auto commands = simulator->commands();
        if (c.quitAfterCode == 0 ? commands.empty() : countOf (commands, c.quitAfterCode) >= c.quitAfterCount)
        {
            quit = true;
            const auto asked = std::chrono::steady_clock::now();
            component->quitSequence();   // returns once the worker has ended, or after its limit
            const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - asked).count();
            EXPECT_FALSE (component->isThreadRunning());
            std::cout << "quit " << c.name << ": the worker ended " << took << " ms after the request\n";
        }
    }));

    EXPECT_TRUE (quit);
    EXPECT_EQ (stream(), c.expectedStream);
    EXPECT_EQ (component->getSequence(), SEQ_FAILED);
    EXPECT_TRUE (said ("quit requested")) << diagnosticText();
}

INSTANTIATE_TEST_SUITE_P (Phases, QuitDuringTransfer, testing::ValuesIn (quitCases),
                          [] (const testing::TestParamInfo<QuitCase>& info) { return std::string (info.param.name); });

// The application quits mid-update (Ctrl+C, a kill): the component's destruction stops the worker
// before anything it uses goes, and the controller is told to finish, once.
TEST_F (TransferTest, DestroyedMidUpdateEndsTheWorkerFirst)
{
    ready (standardFile());
    simulator->setFault (everyAnswerLate (40ms));
    pressStart();

    ASSERT_TRUE (MessageLoop::runUntil ([&]
    {
        simulator->pump();
        return countOf (simulator->commands(), CMD_SECTION_DATA) >= 3;
    }));

    window.removeAllChildren();
    component.reset();   // returns once the worker has ended

    const auto received = stream();
    ASSERT_FALSE (received.empty());
    EXPECT_EQ (received.back(), "F2");
    EXPECT_EQ (std::count (received.begin(), received.end(), "F2"), 1);
}

namespace
{
    struct StartCase
    {
        const char* name;
        // What happens around the press of Start: before it and just after it, while no event
        // has been handled yet.
        void (*before) (MainComponent&, EmulatedController&);
        void (*after) (MainComponent&, EmulatedController&);
        Stream expectedStream;
        int expectedScreen;
        const char* expectedDiagnostic;
        TransferTimeouts timeouts;
    };

    void PrintTo (const StartCase& c, std::ostream* out) { *out << c.name; }

    // The quiet check waits as long as the tests' patience: a removal ends it however late a busy
    // message loop hands it on, rather than the header's write finding the controller gone.
    const TransferTimeouts removalHeard { quick.commandReply, quick.dataReply, 120000, quick.finishPause };

    void nothing (MainComponent&, EmulatedController&) {}
    void unplug (MainComponent&, EmulatedController& controller) { controller.unplug(); }

    const StartCase startCases[] = {
        { "unplug_just_before_start", unplug, nothing, {}, SEQ_FAILED, "update failure: start: the controller was removed", removalHeard },
        { "unplug_just_after_start", nothing, unplug, {}, SEQ_FAILED, "update failure: start: the controller was removed", removalHeard },
        // A screen request from an arrival, left in the mailbox when Start is pressed.
        { "arrival_request_waiting_at_start", [] (MainComponent& component, EmulatedController&) { component.matchingCallBack(); },
          nothing, standardStream, SEQ_COMPLETE, "update complete", quick },
    };
}

class PresenceAtStart : public TransferTest, public testing::WithParamInterface<StartCase> {};

TEST_P (PresenceAtStart, TheUpdatingScreenStaysUntilTheOutcome)
{
    const auto& c = GetParam();
    ready (standardFile(), c.timeouts);

    c.before (*component, *controller);
    pressStart();
    EXPECT_EQ (component->getSequence(), SEQ_UPDATING);
    c.after (*component, *controller);

    std::vector<int> screens { component->getSequence() };
    ASSERT_TRUE (runTransfer ([&]
    {
        if (screens.back() != component->getSequence())
            screens.push_back (component->getSequence());
    }));

    EXPECT_EQ (screens, (std::vector<int> { SEQ_UPDATING, c.expectedScreen }));
    EXPECT_EQ (stream(), c.expectedStream);
    EXPECT_TRUE (said (c.expectedDiagnostic)) << diagnosticText();
}

INSTANTIATE_TEST_SUITE_P (Races, PresenceAtStart, testing::ValuesIn (startCases),
                          [] (const testing::TestParamInfo<StartCase>& info) { return std::string (info.param.name); });
