// Start sends the update file to a simulated controller behind the real device link; every fault
// the controller can show ends on its screen, with the exact stream of commands it received.
#include "ControllerSimulator.h"
#include "DeviceScreenTest.h"
#include "UpdateReports.h"

#include <chrono>
#include <sstream>

namespace
{
    using namespace std::chrono_literals;
    using Answer = ControllerSimulator::Answer;
    using Report = ControllerSimulator::Report;

    // Short enough for many cases, long enough for a loaded machine to answer in time.
    const TransferTimeouts quick { 1000, 1000, 150, 5 };

    // The commands in a readable form: "F0", "F1 2", "F3 2 x3" for three data chunks of section 2.
    std::vector<std::string> summary (const std::vector<Report>& commands)
    {
        std::vector<std::string> lines;
        int run = 0;

        for (std::size_t i = 0; i < commands.size(); ++i)
        {
            std::ostringstream line;
            line << std::hex << std::uppercase << (int) commands[i][0];
            if (commands[i][0] == CMD_SECTION_BEGIN || commands[i][0] == CMD_SECTION_DATA)
                line << " " << (int) commands[i][1];

            if (commands[i][0] == CMD_SECTION_DATA)
            {
                ++run;
                if (i + 1 < commands.size() && commands[i + 1][0] == CMD_SECTION_DATA && commands[i + 1][1] == commands[i][1])
                    continue;
                line << " x" << std::dec << run;
                run = 0;
            }

            lines.push_back (line.str());
        }

        return lines;
    }

    std::vector<unsigned char> payloadOf (const std::vector<unsigned char>& file, int section)
    {
        std::size_t offset = 36;
        for (int index = 1; ; ++index)
        {
            const std::size_t size = file[offset + 32] | (file[offset + 33] << 8) | (file[offset + 34] << 16);
            if (index == section)
                return { file.begin() + (std::ptrdiff_t) offset + 36, file.begin() + (std::ptrdiff_t) (offset + 36 + size) };
            offset += 38 + size;
        }
    }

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

    void pressStart() { component->getOkButton().triggerClick(); }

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

    std::vector<std::string> stream() const { return summary (simulator->commands()); }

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
        EXPECT_EQ (simulator->firmware (section), payloadOf (fileBytes, section)) << "section " << section;

    // 125 bytes: the third chunk carries one byte and 61 zeros.
    const auto commands = simulator->commands();
    const auto& lastOfSection2 = commands[10];
    ASSERT_EQ (lastOfSection2[0], CMD_SECTION_DATA);
    EXPECT_EQ (lastOfSection2[2], payloadOf (fileBytes, 2)[124]);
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
    struct FaultCase
    {
        const char* name;
        std::vector<unsigned char> (*file)();
        ControllerSimulator::Fault (*fault)();
        int busyPolls;
        std::vector<std::string> expectedStream;
        int expectedScreen;
        // A controller that came back may or may not have been taken before the finish poll went
        // out: then one more "F2" may end the stream.
        bool finishMayReachTheReturningController = false;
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

    const FaultCase faultCases[] = {
        { "section_not_written_is_skipped", secondSectionNotWritten, [] { return ControllerSimulator::Fault(); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE },
        { "empty_written_section_begins_without_data", emptyWrittenSection, [] { return ControllerSimulator::Fault(); }, 0,
          { "F0", "F1 1", "F3 1 x1", "F1 2", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE },
        { "section_end_fb_accepted_like_fe", standardFile,
          [] { return on (CMD_SECTION_DATA, 1, Answer::reply (RES_SECTION_END_2, 40), 1); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE },
        { "ok_to_the_last_chunk_fails", standardFile,
          [] { return on (CMD_SECTION_DATA, 1, Answer::reply (RES_OK, 40), 1); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F2" }, SEQ_FAILED },
        { "section_end_too_early_fails", standardFile,
          [] { return on (CMD_SECTION_DATA, 0, Answer::reply (RES_SECTION_END_1, 20), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x1", "F2" }, SEQ_FAILED },
        { "refused_begin_skips_the_section", standardFile,
          [] { return on (CMD_SECTION_BEGIN, 0, Answer::reply (0xFA), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE },
        { "ten_busy_then_complete", standardFile, [] { return ControllerSimulator::Fault(); }, 10,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2", "F2" },
          SEQ_COMPLETE },
        { "failed_chunk_still_finishes_and_stays_failed", standardFile,
          [] { return on (CMD_SECTION_DATA, 0, Answer::reply (0x00), 3); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" }, SEQ_FAILED },
        { "bad_header_reply_ends_without_finish", standardFile,
          [] { return on (CMD_HEADER, 0, Answer::reply (RES_OK)); }, 0, { "F0" }, SEQ_FAILED },
        { "silent_header_ends_without_finish", standardFile,
          [] { return on (CMD_HEADER, 0, Answer::silence()); }, 0, { "F0" }, SEQ_FAILED },
        { "silent_begin_fails_and_finishes", standardFile,
          [] { return on (CMD_SECTION_BEGIN, 0, Answer::silence(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F2" }, SEQ_FAILED },
        { "silent_chunk_fails_and_finishes", standardFile,
          [] { return on (CMD_SECTION_DATA, 0, Answer::silence(), 1); }, 0,
          { "F0", "F1 1", "F3 1 x1", "F2" }, SEQ_FAILED },
        { "wrong_finish_reply_fails", standardFile, [] { return on (CMD_FINISH, 1, Answer::reply (RES_OK)); }, 3,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2" }, SEQ_FAILED },
        { "silent_finish_fails", standardFile, [] { return on (CMD_FINISH, 0, Answer::silence()); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" }, SEQ_FAILED },
        { "late_reply_within_the_time_out", standardFile,
          [] { return on (CMD_SECTION_BEGIN, 0, Answer::late (RES_OK, 100ms), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" }, SEQ_COMPLETE },
        { "unplug_mid_section", standardFile, [] { return on (CMD_SECTION_DATA, 1, Answer::unplug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x2" }, SEQ_FAILED },
        { "replug_mid_section", standardFile, [] { return on (CMD_SECTION_DATA, 1, Answer::replug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x2" }, SEQ_FAILED, true },
        // Leaving or coming back is no refusal of the section: the update fails.
        { "unplug_at_section_begin", standardFile, [] { return on (CMD_SECTION_BEGIN, 0, Answer::unplug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2" }, SEQ_FAILED },
        { "replug_at_section_begin", standardFile, [] { return on (CMD_SECTION_BEGIN, 0, Answer::replug(), 2); }, 0,
          { "F0", "F1 1", "F3 1 x2", "F1 2" }, SEQ_FAILED, true },
    };
}

class TransferFault : public TransferTest, public testing::WithParamInterface<FaultCase> {};

TEST_P (TransferFault, EndsOnItsScreenAfterTheExactCommands)
{
    const auto& c = GetParam();
    ready (c.file());
    simulator->setFault (c.fault());
    simulator->setBusyPolls (c.busyPolls);

    pressStart();
    ASSERT_TRUE (runTransfer());

    auto received = stream();
    if (c.finishMayReachTheReturningController && received.size() == c.expectedStream.size() + 1)
    {
        EXPECT_EQ (received.back(), "F2");
        received.pop_back();
    }

    EXPECT_EQ (received, c.expectedStream);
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
    struct QuitCase
    {
        const char* name;
        unsigned char quitAfterCode;   // 0: as soon as the updating screen shows
        int quitAfterCount;            // commands of that code received
        std::vector<std::string> expectedStream;
    };

    void PrintTo (const QuitCase& c, std::ostream* out) { *out << c.name; }

    const QuitCase quitCases[] = {
        // The quit counts as one noisy wait; the quiet controller then gets the header, whose
        // answer cannot arrive while the quit holds the message thread.
        { "during_quiet_check", 0, 0, { "F0" } },
        { "during_data", CMD_SECTION_DATA, 2, { "F0", "F1 1", "F3 1 x2", "F2" } },
        { "during_finish", CMD_FINISH, 2, { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2" } },
    };
}

class QuitDuringTransfer : public TransferTest, public testing::WithParamInterface<QuitCase> {};

TEST_P (QuitDuringTransfer, WorkerEndsThroughItsFailurePath)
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
            component->quitSequence();   // returns once the worker has ended
            EXPECT_FALSE (component->isThreadRunning());
        }
    }));

    EXPECT_TRUE (quit);
    EXPECT_EQ (stream(), c.expectedStream);
    EXPECT_EQ (component->getSequence(), SEQ_FAILED);
}

INSTANTIATE_TEST_SUITE_P (Phases, QuitDuringTransfer, testing::ValuesIn (quitCases),
                          [] (const testing::TestParamInfo<QuitCase>& info) { return std::string (info.param.name); });

// The window closed by the window manager mid-update: the component's destruction stops the worker
// first, which still tells the controller to finish.
TEST_F (TransferTest, ClosingTheWindowMidUpdateEndsTheWorkerFirst)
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
