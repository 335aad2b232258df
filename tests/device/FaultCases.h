#pragma once

// The controller's faults and the user's quits that the update meets, with what must come of each:
// the exact commands the controller receives, the outcome and the diagnostic line that says why.
// The window and the command line are both tested against these tables, on emulated controllers and
// on the real kernel's.
#include "ControllerSimulator.h"
#include "Sequence.h"
#include "TransferTimeouts.h"
#include "UpdateFileBuilder.h"
#include "UpdateFileNextToProgram.h"
#include "UpdateReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace Faults
{
    using namespace std::chrono_literals;
    using Answer = ControllerSimulator::Answer;
    using Report = ControllerSimulator::Report;

    // Short enough for many cases, long enough for a loaded machine to answer in time.
    inline const TransferTimeouts quick { 1000, 1000, 150, 5 };

    // Where the program would find no system bus and no session bus: the update goes on without
    // holding off sleep, and no desktop session of the machine's is touched.
    constexpr const char* noSystemBus = "unix:path=/nonexistent/qtx-no-system-bus";
    constexpr const char* noSessionBus = "unix:path=/nonexistent/qtx-no-session-bus";

    // Every answer the controller gives, given `delay` later.
    inline ControllerSimulator::Fault everyAnswerLate (std::chrono::milliseconds delay)
    {
        return [delay] (const Report&, int, const Answer& normal) -> std::optional<Answer>
        {
            auto late = normal;
            late.delay = delay;
            return late;
        };
    }

    inline long countOf (const std::vector<Report>& commands, unsigned char code)
    {
        return std::count_if (commands.begin(), commands.end(), [code] (const Report& r) { return r[0] == code; });
    }

    // Faults by command and occurrence: the n-th (from 0) command with code `code`, and section.
    inline ControllerSimulator::Fault on (unsigned char code, int occurrence, Answer answer, int section = 0)
    {
        auto seen = std::make_shared<int> (0);
        return [=] (const Report& command, int, const Answer&) -> std::optional<Answer>
        {
            if (command[0] != code || (section != 0 && command[1] != section))
                return std::nullopt;
            return (*seen)++ == occurrence ? std::optional<Answer> (answer) : std::nullopt;
        };
    }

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
        // Done to the update file once it has been checked; the controller must still get the
        // bytes that were checked.
        void (*changeFileAfterCheck) (const juce::File&) = nullptr;
        // The stream ends in a run of finish polls of any length, written as one "F2".
        bool finishPollsRepeat = false;
    };

    inline void PrintTo (const FaultCase& c, std::ostream* out) { *out << c.name; }

    inline std::vector<unsigned char> standardFile() { return UpdateFileNextToProgram::valid ("101", 124, 125, 62); }

    inline std::vector<unsigned char> secondSectionNotWritten()
    {
        std::array<UpdateFileBuilder::Section, 3> sections;
        sections[0].payload.assign (70, 0x11);
        sections[1].payload.assign (90, 0x22);
        sections[1].write = false;
        sections[2].payload.assign (10, 0x33);
        return UpdateFileBuilder::build ("101", sections);
    }

    inline std::vector<unsigned char> emptyWrittenSection() { return UpdateFileNextToProgram::valid ("101", 62, 0, 62); }

    inline ControllerSimulator::Fault none() { return {}; }

    inline const Stream standardStream { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" };

    inline const FaultCase faultCases[] = {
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

    struct QuitCase
    {
        const char* name;
        unsigned char quitAfterCode;   // 0: as soon as the updating screen shows
        int quitAfterCount;            // commands of that code received
        std::vector<std::string> expectedStream;
    };

    inline void PrintTo (const QuitCase& c, std::ostream* out) { *out << c.name; }

    // No command goes out after the quit but the one finish that tells a controller which took the
    // header that the update is over.
    inline const QuitCase quitCases[] = {
        { "during_quiet_check", 0, 0, {} },
        { "during_header", CMD_HEADER, 1, { "F0" } },
        { "during_data", CMD_SECTION_DATA, 2, { "F0", "F1 1", "F3 1 x2", "F2" } },
        { "during_finish", CMD_FINISH, 2, { "F0", "F1 1", "F3 1 x2", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2" } },
    };

    // What the controller received, in the case's own terms: a finish poll that may reach a controller
    // that came back is left out, and a run of finish polls of any length is one "F2".
    inline Stream received (Stream commands, const FaultCase& c)
    {
        if (c.finishMayReachTheReturningController && commands.size() == c.expectedStream.size() + 1 && commands.back() == "F2")
            commands.pop_back();

        if (c.finishPollsRepeat && std::count (commands.begin(), commands.end(), "F2") >= 2)
        {
            commands.erase (std::remove (commands.begin(), commands.end(), "F2"), commands.end());
            commands.push_back ("F2");
        }

        return commands;
    }

    inline const FaultCase& faultCase (const std::string& name)
    {
        return *std::find_if (std::begin (faultCases), std::end (faultCases), [&] (const FaultCase& c) { return name == c.name; });
    }
}
