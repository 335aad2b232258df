// Writes the exchange fuzzer's starting corpus into DIR, emptied first: one script for each row of
// the fault and quit tables that the window and qtx-updtool are tested against (tests/device/
// FaultTable.h), in the same terms: a file's section sizes and write flags, and what the controller
// answers to which command.
#include "ExchangeScript.h"
#include "SeedFolder.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace
{
    using namespace ExchangeScript;

    // Gives a script with no faults. The three sizes land at indexes 0 to 2, while the faults
    // added by with() count the sections from 1, so the size `two` belongs to section 2 there.
    // Only the middle section can be left unwritten; the outer two always have their write flag
    // set.
    Script plan (std::uint16_t one, std::uint16_t two, std::uint16_t three, bool writeTwo = true, int busyPolls = 0)
    {
        Script script;
        script.sectionSize[0] = one;
        script.sectionSize[1] = two;
        script.sectionSize[2] = three;
        script.sectionWrite[0] = script.sectionWrite[2] = true;
        script.sectionWrite[1] = writeTwo;
        script.busyPolls = busyPolls;
        return script;
    }

    // The fault table's standard file: sections of 124, 125 and 62 bytes.
    Script standard (int busyPolls = 0) { return plan (124, 125, 62, true, busyPolls); }

    // Takes the script by value and returns that copy with one more fault at the end, so the
    // caller's script stays as it was and calls can be stacked. The table passes section 0 for the
    // quiet check, the header and the finish, which belong to no section, and 1 to 3 for begin and
    // data. Occurrences count from 0: data, 1, 1 means the second chunk of section 1. What a and b
    // mean depends on the kind; for a reply, a is the answer's code.
    Script with (Script script, Where where, std::uint8_t section, std::uint8_t occurrence, Kind kind, std::uint8_t a = 0, std::uint8_t b = 0)
    {
        script.faults.push_back ({ where, section, occurrence, kind, a, b });
        return script;
    }

    // The name is also the name of the file written, so it has to be unique in the table: a second
    // seed of the same name would overwrite the first.
    struct Seed
    {
        const char* name;
        Script script;
    };
}

// Exits with 2 if there is no folder to write into, with 1 at the first seed that cannot be
// written, and with 0 otherwise.
int main (int argc, char** argv)
{
    const auto seedFolder = emptySeedFolder (argc, argv, "qtx-exchange-seeds");

    if (! seedFolder)
        return 2;

    const auto& folder = *seedFolder;

    // Ten faults on one script, one for each of the occurrences 0 to 9, so that a report answers
    // every one of these waits in the quiet check.
    Script chatter = standard();
    for (std::uint8_t wait = 0; wait < 10; ++wait)
        chatter = with (chatter, Where::quietCheck, 0, wait, Kind::reply, 0x01, 0);

    // Faults on finish occurrence 1 come with three busy polls, so that the exchange is still
    // polling when the second poll is due.
    const Seed seeds[] = {
        { "whole_update", standard() },
        { "section_not_written_is_skipped", plan (70, 90, 10, false) },
        { "empty_written_section_begins_without_data", plan (62, 0, 62) },
        { "section_end_fb_accepted_like_fe", with (standard(), Where::data, 1, 1, Kind::reply, 0xFB, 40) },
        { "ok_to_the_last_chunk_fails", with (standard(), Where::data, 1, 1, Kind::reply, 0xF9, 40) },
        { "section_end_too_early_fails", with (standard(), Where::data, 2, 0, Kind::reply, 0xFE, 20) },
        { "refused_begin_skips_the_section", with (standard(), Where::begin, 2, 0, Kind::reply, 0xFA) },
        { "ten_busy_then_complete", standard (10) },
        { "failed_chunk_still_finishes_and_stays_failed", with (standard(), Where::data, 3, 0, Kind::reply, 0x00) },
        { "bad_header_reply_ends_without_finish", with (standard(), Where::header, 0, 0, Kind::reply, 0xF9) },
        { "silent_header_ends_without_finish", with (standard(), Where::header, 0, 0, Kind::silence) },
        { "silent_begin_fails_and_finishes", with (standard(), Where::begin, 2, 0, Kind::silence) },
        { "silent_chunk_fails_and_finishes", with (standard(), Where::data, 1, 0, Kind::silence) },
        { "wrong_finish_reply_fails", with (standard (3), Where::finish, 0, 1, Kind::reply, 0xF9) },
        { "silent_finish_fails", with (standard(), Where::finish, 0, 0, Kind::silence) },
        { "late_reply_within_the_time_out", with (standard(), Where::begin, 2, 0, Kind::late, 10) },
        { "unplug_mid_section", with (standard(), Where::data, 2, 1, Kind::removal) },
        { "replug_mid_section", with (standard(), Where::data, 2, 1, Kind::replug) },
        { "unplug_at_section_begin", with (standard(), Where::begin, 2, 0, Kind::removal) },
        { "replug_at_section_begin", with (standard(), Where::begin, 2, 0, Kind::replug) },
        { "failed_write_fails_at_once", with (standard(), Where::data, 1, 1, Kind::writeFails, 0) },
        { "busy_for_ever_fails_at_the_finish_limit", standard (255) },
        { "stray_report_between_polls_is_not_a_reply", with (standard (1), Where::finish, 0, 0, Kind::strayAfter, 0x01) },
        { "short_report_is_not_a_reply", with (standard(), Where::data, 1, 1, Kind::shortFirst, 0xF7) },
        { "chatter_through_the_quiet_check", chatter },
        { "quit_during_quiet_check", with (standard(), Where::quietCheck, 0, 0, Kind::stopWhileWaiting) },
        { "quit_during_header", with (standard(), Where::header, 0, 0, Kind::stopWhileWaiting) },
        { "quit_during_data", with (standard(), Where::data, 1, 1, Kind::stopWhileWaiting) },
        { "quit_during_finish", with (standard (3), Where::finish, 0, 1, Kind::stopInPause) },
    };

    for (const auto& seed : seeds)
    {
        const auto bytes = encode (seed.script);
        std::ofstream out (folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());

        // A failed open leaves the stream failed and the write then does nothing, so this one test
        // also covers a file that could not be created.
        if (! out)
        {
            std::cerr << "qtx-exchange-seeds: cannot write " << (folder / seed.name).string() << "\n";
            return 1;
        }
    }

    return 0;
}
