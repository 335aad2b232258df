// Start sends the update file to a simulated controller behind the real device link; every fault
// the controller can show ends on its screen, with the exact stream of commands it received.
#include "ControllerSimulator.h"
#include "DeviceScreenTest.h"
#include "MockLogind.h"
#include "UpdateReports.h"

#include <cerrno>
#include <chrono>
#include <iostream>

namespace
{
    using namespace std::chrono_literals;
    using Answer = ControllerSimulator::Answer;
    using Report = ControllerSimulator::Report;

    // Short enough for many cases, long enough for a loaded machine to answer in time.
    const TransferTimeouts quick { 1000, 1000, 150, 5 };

    // Where the program would find no system bus: the update goes on without holding off sleep.
    constexpr const char* noSystemBus = "unix:path=/nonexistent/qtx-no-system-bus";

    // Every answer the controller gives, given `delay` later.
    ControllerSimulator::Fault everyAnswerLate (std::chrono::milliseconds delay)
    {
        return [delay] (const Report&, int, const Answer& normal) -> std::optional<Answer>
        {
            auto late = normal;
            late.delay = delay;
            return late;
        };
    }

    long countOf (const std::vector<Report>& commands, unsigned char code)
    {
        return std::count_if (commands.begin(), commands.end(), [code] (const Report& r) { return r[0] == code; });
    }

    // Faults by command and occurrence: the n-th (from 0) command with code `code`, and section.
    ControllerSimulator::Fault on (unsigned char code, int occurrence, Answer answer, int section = 0)
    {
        auto seen = std::make_shared<int> (0);
        return [=] (const Report& command, int, const Answer&) -> std::optional<Answer>
        {
            if (command[0] != code || (section != 0 && command[1] != section))
                return std::nullopt;
            return (*seen)++ == occurrence ? std::optional<Answer> (answer) : std::nullopt;
        };
    }
}

class TransferTest : public DeviceScreenTest
{
protected:
    void SetUp() override { setenv ("DBUS_SYSTEM_BUS_ADDRESS", noSystemBus, 1); }

    // A controller on the ready screen, the given file beside the program.
    void ready (const std::vector<unsigned char>& file, const TransferTimeouts& timeouts = quick)
    {
        fileBytes = file;
        useUpdateFile (file);
        controller = &addController();
        controller->plug();
        simulator = std::make_unique<ControllerSimulator> (*controller);
        start (timeouts);
        pressOk();
        ASSERT_EQ (component->getSequence(), SEQ_READY);
    }

    void TearDown() override
    {
        DeviceScreenTest::TearDown();
        simulator.reset();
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

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            simulator->pump();
            if (each)
                each();
        }

        settle();
        return true;
    }

    std::vector<std::string> stream() const { return ControllerSimulator::summary (simulator->commands()); }

    std::vector<unsigned char> fileBytes;
    EmulatedController* controller = nullptr;
    std::unique_ptr<ControllerSimulator> simulator;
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

namespace
{
    using Stream = std::vector<std::string>;

    struct FaultCase
    {
        const char* name;
        std::vector<unsigned char> (*file)();
        ControllerSimulator::Fault (*fault)();
        int busyPolls;
        Stream expectedStream;
        int expectedScreen;
        // Part of a diagnostic line the run must have written.
        const char* expectedDiagnostic;
        // A controller that came back may or may not have been taken before the finish poll went
        // out: then one more "F2" may end the stream.
        bool finishMayReachTheReturningController = false;
        TransferTimeouts timeouts = quick;
        // Done to the file beside the program after the ready screen has shown it as checked; the
        // controller must still get the bytes that were checked.
        void (*changeFileAfterCheck) (const juce::File&) = nullptr;
        // The stream ends in a run of finish polls of any length, written as one "F2".
        bool finishPollsRepeat = false;
    };

    void PrintTo (const FaultCase& c, std::ostream* out) { *out << c.name; }

    std::vector<unsigned char> standardFile() { return UpdateFileNextToProgram::valid ("101", 124, 125, 62); }

    std::vector<unsigned char> secondSectionNotWritten()
    {
        std::array<UpdateFileBuilder::Section, 3> sections;
        sections[0].payload.assign (70, 0x11);
        sections[1].payload.assign (90, 0x22);
        sections[1].write = false;
        sections[2].payload.assign (10, 0x33);
        return UpdateFileBuilder::build ("101", sections);
    }

    std::vector<unsigned char> emptyWrittenSection() { return UpdateFileNextToProgram::valid ("101", 62, 0, 62); }

    ControllerSimulator::Fault none() { return {}; }

    const Stream standardStream { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" };

    const FaultCase faultCases[] = {
        { "section_not_written_is_skipped", secondSectionNotWritten, none, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE, "update complete" },
        { "empty_written_section_begins_without_data", emptyWrittenSection, none, 0,
          { "F0", "F1 1", "F3 1 x1", "F1 2", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE, "update complete" },
        { "section_end_fb_accepted_like_fe", standardFile,
          [] { return on (CMD_SECTION_DATA, 1, Answer::reply (RES_SECTION_END_2, 40), 1); }, 0,
          standardStream, SEQ_COMPLETE, "update complete" },
        { "ok_to_the_last_chunk_fails", standardFile,
          [] { return on (CMD_SECTION_DATA, 1, Answer::reply (RES_OK, 40), 1); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F2" }, SEQ_FAILED,
          "update failure: data, section 1, chunk 2 of 2: the controller answered 0xF9, not 0xFE or 0xFB" },
        { "section_end_too_early_fails", standardFile,
          [] { return on (CMD_SECTION_DATA, 0, Answer::reply (RES_SECTION_END_1, 20), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x1", "F2" }, SEQ_FAILED,
          "update failure: data, section 2, chunk 1 of 3: the controller answered 0xFE, not 0xF9" },
        { "refused_begin_skips_the_section", standardFile,
          [] { return on (CMD_SECTION_BEGIN, 0, Answer::reply (0xFA), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE,
          "section 2 skipped: the controller answered its begin with 0xFA" },
        { "ten_busy_then_complete", standardFile, none, 10,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2" },
          SEQ_COMPLETE, "update complete" },
        { "failed_chunk_still_finishes_and_stays_failed", standardFile,
          [] { return on (CMD_SECTION_DATA, 0, Answer::reply (0x00), 3); }, 0,
          standardStream, SEQ_FAILED, "update failure: data, section 3, chunk 1 of 1: the controller answered 0x00, not 0xFE or 0xFB" },
        { "bad_header_reply_ends_without_finish", standardFile,
          [] { return on (CMD_HEADER, 0, Answer::reply (RES_OK)); }, 0, { "F0" }, SEQ_FAILED,
          "update failure: header: the controller answered 0xF9, not 0xF8" },
        { "silent_header_ends_without_finish", standardFile,
          [] { return on (CMD_HEADER, 0, Answer::silence()); }, 0, { "F0" }, SEQ_FAILED,
          "update failure: header: no reply within 1000 ms" },
        { "silent_begin_fails_and_finishes", standardFile,
          [] { return on (CMD_SECTION_BEGIN, 0, Answer::silence(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F2" }, SEQ_FAILED,
          "update failure: section begin, section 2: no reply within 1000 ms" },
        { "silent_chunk_fails_and_finishes", standardFile,
          [] { return on (CMD_SECTION_DATA, 0, Answer::silence(), 1); }, 0,
          { "F0", "F1 1", "F3 1 x1", "F2" }, SEQ_FAILED, "update failure: data, section 1, chunk 1 of 2: no reply within 1000 ms" },
        { "wrong_finish_reply_fails", standardFile, [] { return on (CMD_FINISH, 1, Answer::reply (RES_OK)); }, 3,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2" }, SEQ_FAILED,
          "update failure: finish, poll 2: the controller answered 0xF9, not 0xF7 or 0xFC" },
        { "silent_finish_fails", standardFile, [] { return on (CMD_FINISH, 0, Answer::silence()); }, 0,
          standardStream, SEQ_FAILED, "update failure: finish, poll 1: no reply within 1000 ms" },
        { "late_reply_within_the_time_out", standardFile,
          [] { return on (CMD_SECTION_BEGIN, 0, Answer::late (RES_OK, 100ms), 2); }, 0,
          standardStream, SEQ_COMPLETE, "update complete" },
        { "unplug_mid_section", standardFile, [] { return on (CMD_SECTION_DATA, 1, Answer::unplug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x2" }, SEQ_FAILED,
          "update failure: data, section 2, chunk 2 of 3: the controller was removed" },
        { "replug_mid_section", standardFile, [] { return on (CMD_SECTION_DATA, 1, Answer::replug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x2" }, SEQ_FAILED,
          "update failure: data, section 2, chunk 2 of 3: the controller was removed", true },
        // Leaving or coming back is no refusal of the section: the update fails.
        { "unplug_at_section_begin", standardFile, [] { return on (CMD_SECTION_BEGIN, 0, Answer::unplug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2" }, SEQ_FAILED, "update failure: section begin, section 2: the controller was removed" },
        { "replug_at_section_begin", standardFile, [] { return on (CMD_SECTION_BEGIN, 0, Answer::replug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2" }, SEQ_FAILED, "update failure: section begin, section 2: the controller was removed", true },
        // A write the kernel refuses fails its step at once, not after the data reply's 180 s.
        { "failed_write_fails_at_once", standardFile, [] { return on (CMD_SECTION_DATA, 1, Answer::writeFails (EIO), 1); }, 0,
          { "F0", "F1 1", "F3 1 x1", "F2" }, SEQ_FAILED,
          "update failure: data, section 1, chunk 2 of 2: the write failed: Input/output error (errno 5)", false,
          TransferTimeouts { 1000, 180000, 150, 5 } },
        // Busy for ever: the polls end at the limit, and so does the updating screen.
        { "busy_for_ever_fails_at_the_finish_limit", standardFile, none, 1000000,
          standardStream, SEQ_FAILED, "the controller was still busy after 300 ms", false,
          TransferTimeouts { 1000, 1000, 150, 5, 300 }, nullptr, true },
        // An unasked report between two polls is no reply to the next one.
        { "stray_report_between_polls_is_not_a_reply", standardFile,
          []
          {
              auto busy = Answer::reply (RES_BUSY, 50);
              busy.strayCode = 0x01;
              busy.strayDelay = 30ms;
              return on (CMD_FINISH, 0, busy);
          },
          1, { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2" }, SEQ_COMPLETE, "update complete", false,
          TransferTimeouts { 1000, 1000, 150, 300 } },
        // A report of one byte carries no percentage and answers nothing; the reply after it counts.
        { "short_report_is_not_a_reply", standardFile,
          []
          {
              auto end = Answer::reply (RES_SECTION_END_1, 50);
              end.shortReport = RES_BUSY;   // a code that would fail the chunk, were it taken for the reply
              return on (CMD_SECTION_DATA, 1, end, 1);
          },
          0, standardStream, SEQ_COMPLETE, "update complete" },
        // The file changes or shrinks after the ready screen: the checked bytes still go out whole.
        { "changed_file_sends_the_checked_bytes", standardFile, none, 0, standardStream, SEQ_COMPLETE, "update complete", false, quick,
          [] (const juce::File& file)
          {
              juce::MemoryBlock bytes;
              ASSERT_TRUE (file.loadFileAsData (bytes));
              static_cast<unsigned char*> (bytes.getData())[72] ^= 0x5A;   // section 1's first payload byte
              ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
          } },
        { "truncated_file_sends_the_checked_bytes", standardFile, none, 0, standardStream, SEQ_COMPLETE, "update complete", false, quick,
          [] (const juce::File& file) { ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), 100), 0); } },
    };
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

    auto received = stream();
    if (c.finishMayReachTheReturningController && received.size() == c.expectedStream.size() + 1)
    {
        EXPECT_EQ (received.back(), "F2");
        received.pop_back();
    }

    if (c.finishPollsRepeat)
    {
        const auto polls = std::count (received.begin(), received.end(), "F2");
        EXPECT_GE (polls, 2);
        received.erase (std::remove (received.begin(), received.end(), "F2"), received.end());
        received.push_back ("F2");
    }

    EXPECT_EQ (received, c.expectedStream);
    EXPECT_EQ (component->getSequence(), c.expectedScreen);
    EXPECT_EQ (component->getCancelButton().getButtonText(), "OK");
    EXPECT_FALSE (component->getProgressBar().isVisible());
    EXPECT_TRUE (said (c.expectedDiagnostic)) << diagnosticText();
    EXPECT_TRUE (said (c.expectedScreen == SEQ_COMPLETE ? "update complete" : "update failed")) << diagnosticText();

    if (c.changeFileAfterCheck != nullptr)
    {
        for (int section = 1; section <= 3; ++section)
            EXPECT_EQ (simulator->firmware (section), UpdateFileBuilder::payloadOf (fileBytes, section)) << "section " << section;
    }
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

// From Start to the final screen logind holds a lock that keeps the machine from sleeping or
// shutting down under the update; it is let go when the outcome shows.
TEST_F (TransferTest, SleepAndShutDownAreHeldOffUntilTheFinalScreen)
{
    const MockLogind logind;
    ready (standardFile());
    simulator->setFault (everyAnswerLate (20ms));
    ASSERT_TRUE (logind.inhibitors().empty());

    pressStart();
    std::vector<MockLogind::Inhibitor> duringData;
    ASSERT_TRUE (runTransfer ([&]
    {
        if (duringData.empty() && countOf (simulator->commands(), CMD_SECTION_DATA) > 0 && component->getSequence() == SEQ_UPDATING)
        {
            duringData = logind.inhibitors();
            ASSERT_FALSE (duringData.empty()) << "no lock during the data phase";
        }
    }));

    ASSERT_EQ (duringData.size(), 1u);
    EXPECT_EQ (duringData[0].what, "sleep:shutdown:idle");
    EXPECT_EQ (duringData[0].who, "QTXUpdateProgram");
    EXPECT_EQ (duringData[0].why, "Updating the QTX-44 firmware");
    EXPECT_EQ (duringData[0].mode, "block");
    EXPECT_EQ (component->getSequence(), SEQ_COMPLETE);
    EXPECT_FALSE (said ("not held off")) << diagnosticText();

    // logind lets go once it sees the descriptor closed.
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return logind.inhibitors().empty(); }));
}

// Without a system bus the update goes on, and the diagnostics say that nothing holds off sleep.
TEST_F (TransferTest, WithoutLogindTheUpdateGoesOnAndSaysSo)
{
    ready (standardFile());
    pressStart();
    ASSERT_TRUE (runTransfer());

    EXPECT_EQ (component->getSequence(), SEQ_COMPLETE);
    EXPECT_TRUE (said ("sleep and shut-down are not held off: no system bus")) << diagnosticText();
}

namespace
{
    struct QuitCase
    {
        const char* name;
        unsigned char quitAfterCode;   // 0: as soon as the updating screen shows
        int quitAfterCount;            // commands of that code received
        std::vector<std::string> expectedStream;
    };

    void PrintTo (const QuitCase& c, std::ostream* out) { *out << c.name; }

    // No command goes out after the quit but the one finish that tells a controller which took the
    // header that the update is over.
    const QuitCase quitCases[] = {
        { "during_quiet_check", 0, 0, {} },
        { "during_header", CMD_HEADER, 1, { "F0" } },
        { "during_data", CMD_SECTION_DATA, 2, { "F0", "F1 1", "F3 1 x2", "F2" } },
        { "during_finish", CMD_FINISH, 2, { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2" } },
    };
}

class QuitDuringTransfer : public TransferTest, public testing::WithParamInterface<QuitCase> {};

TEST_P (QuitDuringTransfer, StopsTheWorkerAtItsNextWaitAndSendsNothingNew)
{
    const auto& c = GetParam();
    ready (standardFile());
    simulator->setBusyPolls (1000);
    // Replies come late so that the quit meets the worker waiting for one.
    simulator->setFault (everyAnswerLate (40ms));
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
// first, which tells the controller to finish and sends nothing else.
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
    };

    void PrintTo (const StartCase& c, std::ostream* out) { *out << c.name; }

    void nothing (MainComponent&, EmulatedController&) {}
    void unplug (MainComponent&, EmulatedController& controller) { controller.unplug(); }

    const StartCase startCases[] = {
        { "unplug_just_before_start", unplug, nothing, {}, SEQ_FAILED, "update failure: quiet check: the controller was removed" },
        { "unplug_just_after_start", nothing, unplug, {}, SEQ_FAILED, "update failure: quiet check: the controller was removed" },
        // A screen request from an arrival, left in the mailbox when Start is pressed.
        { "arrival_request_waiting_at_start", [] (MainComponent& component, EmulatedController&) { component.matchingCallBack(); },
          nothing, standardStream, SEQ_COMPLETE, "update complete" },
    };
}

class PresenceAtStart : public TransferTest, public testing::WithParamInterface<StartCase> {};

TEST_P (PresenceAtStart, TheUpdatingScreenStaysUntilTheOutcome)
{
    const auto& c = GetParam();
    ready (standardFile());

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
