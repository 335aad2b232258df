/*
 * Runs the update exchange over a TransferLink. makeTransferPlan turns a checked file into header
 * fields and payload pointers; run then drives transfer, which waits for a silent link, sends the
 * header and the sections marked for writing, and polls for the finish. exchange and isUpdateMode
 * turn link events into the flags stopped and left, from which outcome, with complete and anySent,
 * derives the result. Flags, cause and byte counts are not reset between runs, so one object
 * serves one run.
 */
#include "UpdateTransfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace
{
    std::string hexCode (unsigned char code)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "0x%02X", code);
        return text;
    }

    std::string milliseconds (int ms) { return std::to_string (ms) + " ms"; }

    std::string writeFailure (int error)
    {
        return "the write failed: " + std::generic_category().message (error) + " (errno " + std::to_string (error) + ")";
    }

    const char* const quitRequested = "quit requested";

    // A controller may report more than 100 %; the bar stops at its end.
    double fractionOf (unsigned char percent) { return std::min (percent, (unsigned char) 100) / 100.0; }
}

std::string firmwareVersionText (int version)
{
    if (version < 0)
        return "unknown";

    char text[16];
    // The remainder is padded to two digits, so 102 gives 1 and 2 and reads "1.02", not "1.2".
    std::snprintf (text, sizeof (text), "%d.%02d", version / 100, version % 100);
    return text;
}

TransferPlan makeTransferPlan (int version, std::uint32_t dataSize, const UpdateFile::Sections& sections, const unsigned char* image)
{
    TransferPlan plan;
    plan.header.version = version;
    plan.header.dataSize = dataSize;
    std::uint32_t sizes[UpdateFile::numSections];

    for (int index = 0; index < UpdateFile::numSections; ++index)
    {
        sizes[index] = (std::uint32_t) sections.sectionSize[index];
        plan.header.sectionSize[index] = sizes[index];
        plan.header.sectionCrc[index] = sections.sectionCrc[index];
        plan.header.sectionWrite[index] = sections.sectionWrite[index] != 0;
    }

    // The pointers reach into `image` without copying it, so the image has to stay alive and
    // unchanged as long as the plan is used. The offsets depend on the sizes of the sections
    // before, which is why the sizes are gathered first.
    for (int section = 1; section <= UpdateFile::numSections; ++section)
        plan.payload[section - 1] = image + UpdateFile::payloadOffset (sizes, section);

    return plan;
}

// The link and the plan are kept by reference and must outlive this object; the timeouts are
// copied, and the two callbacks are moved in and may be empty.
UpdateTransfer::UpdateTransfer (TransferLink& transferLink, const TransferPlan& transferPlan, const TransferTimeouts& transferTimeouts,
                                Diagnostics diagnosticLines, ProgressSink progressSink)
    : link (transferLink), plan (transferPlan), timeouts (transferTimeouts), diagnostics (std::move (diagnosticLines)),
      progress (std::move (progressSink))
{
    // Sections not marked for writing are left out, so this total can be smaller than the header's
    // dataSize.
    for (int index = 0; index < UpdateReports::numSections; ++index)
        if (plan.header.sectionWrite[index])
            shown.bytesTotal += plan.header.sectionSize[index];
}

void UpdateTransfer::showProgress (double fraction)
{
    shown.fraction = fraction;

    if (progress)
        progress (shown);
}

void UpdateTransfer::tell (const std::string& line) const
{
    if (diagnostics)
        diagnostics (line);
}

bool UpdateTransfer::fail (const Step& step, const std::string& why)
{
    std::string where = step.phase;

    if (step.section > 0)
        where += ", section " + std::to_string (step.section);

    // The data phase knows its total and reads "chunk 3 of 388"; the finish phase sets only
    // `chunk`, which then counts polls and reads "poll 4".
    if (step.chunks > 0)
        where += ", chunk " + std::to_string (step.chunk) + " of " + std::to_string (step.chunks);
    else if (step.chunk > 0)
        where += ", poll " + std::to_string (step.chunk);

    tell ("update failure: " + where + ": " + why);

    // A failed finish can follow a failed section. Both are told, but the cause keeps the earlier
    // one, which explains the outcome.
    if (cause.empty())
        cause = where + ": " + why;

    return false;
}

bool UpdateTransfer::run()
{
    showProgress (0.0);
    // `complete` has to be set before the next line, because outcome() reads it.
    complete = transfer();
    tell (complete ? "update complete" : stopped ? "update stopped" : outcome() == Outcome::gone ? "update not begun" : "update failed");
    return complete;
}

UpdateTransfer::Outcome UpdateTransfer::outcome() const
{
    if (complete)
        return Outcome::complete;

    if (stopped)
        return Outcome::stopped;

    // Once a send has been attempted, a controller that leaves counts as failed, since it may have
    // received something.
    return left && ! anySent ? Outcome::gone : Outcome::failed;
}

// Returns early until the header is accepted; after that each path goes through finish, and the
// result needs both the sections and the finish to succeed.
bool UpdateTransfer::transfer()
{
    if (plan.header.dataSize == 0)
        return fail ({ "start" }, "the update file holds no payload");

    if (! isUpdateMode())
        return false;

    // The update begins with the first report that goes out, not before.
    const auto& header = plan.header;
    tell ("update started: controller firmware " + firmwareVersionText (plan.controllerVersion) + ", file firmware "
          + firmwareVersionText (header.version) + ", " + std::to_string (header.dataSize) + " bytes; sections of "
          + std::to_string (header.sectionSize[0]) + ", " + std::to_string (header.sectionSize[1]) + " and "
          + std::to_string (header.sectionSize[2]) + " bytes");

    unsigned char report[UpdateReports::reportSize] {};
    UpdateReports::fillHeader (report, plan.header);
    Reply reply;

    // Only a controller that took the header is told to finish.
    if (! exchange ({ "header" }, report, timeouts.commandReply, reply))
        return false;

    if (reply.code != RES_HEADER_OK)
        return fail ({ "header" }, "the controller answered " + hexCode (reply.code) + ", not 0xF8");

    // Set before the first section goes out, so that it stays true whatever fails later.
    tookHeader = true;
    bool sent = true;

    // `sent` in the condition ends the loop at the first section that fails; sections not marked
    // for writing are passed over without a command.
    for (int section = 1; section <= UpdateReports::numSections && sent; ++section)
        if (plan.header.sectionWrite[section - 1])
            sent = sendSection (report, section);

    // From here the controller has every byte: what is left is its writing of the flash.
    if (sent)
    {
        shown.finishing = true;
        showProgress (deviceFraction);
    }

    // Called even when a section failed, so that a controller that took the header is still told
    // to finish. A finish that succeeds then does not hide the failure, because `sent` stays
    // false.
    const bool finished = finish (report);
    return sent && finished;
}

bool UpdateTransfer::isUpdateMode()
{
    // Before anything is sent: a failure here leaves the controller as it was.
    const Step step { "start" };

    // Silence is the success here. A reply uses up one wait and the loop listens again, so a
    // single quiet wait is enough, even the tenth. Nothing is sent, so anySent stays false and a
    // controller that leaves now yields Outcome::gone.
    for (int wait = 0; wait < 10; ++wait)
    {
        switch (link.await (timeouts.quietCheck).event)
        {
            case TransferLink::Event::timedOut: return true;
            case TransferLink::Event::reply:    break;
            case TransferLink::Event::removed:  left = true; return fail (step, "the controller was removed");
            case TransferLink::Event::arrived:  left = true; return fail (step, "the controller was plugged in anew");
            case TransferLink::Event::stopped:  stopped = true; return fail (step, quitRequested);
        }
    }

    return fail (step, "the controller is not in update mode: it sent reports through ten waits of " + milliseconds (timeouts.quietCheck));
}

bool UpdateTransfer::exchange (const Step& step, const unsigned char* report, int timeoutMs, Reply& reply)
{
    // Asked before the send, so that a quit noticed between two commands keeps the next one from
    // going out.
    if (link.stopRequested())
    {
        stopped = true;
        return fail (step, quitRequested);
    }

    // A write that failed may still have reached the controller.
    anySent = true;

    if (const int error = link.send (report); error != 0)
        return fail (step, writeFailure (error));

    const auto received = link.await (timeoutMs);

    switch (received.event)
    {
        case TransferLink::Event::reply:
            reply = { received.code, received.percent };
            return true;
        case TransferLink::Event::timedOut: return fail (step, "no reply within " + milliseconds (timeoutMs));
        case TransferLink::Event::removed:  left = true; return fail (step, "the controller was removed");
        case TransferLink::Event::arrived:  left = true; return fail (step, "the controller was plugged in anew");
        case TransferLink::Event::stopped:  break;
    }

    // Reached through the `break` for a quit that came during the wait; the report itself has
    // already been sent by then.
    stopped = true;
    return fail (step, quitRequested);
}

bool UpdateTransfer::sendSection (unsigned char* report, int section)
{
    const auto size = (std::size_t) plan.header.sectionSize[section - 1];
    const unsigned char* payload = plan.payload[section - 1];
    Reply reply;

    UpdateReports::fillSectionBegin (report, section);

    if (! exchange ({ "section begin", section }, report, timeouts.commandReply, reply))
        return false;

    // Any answer but "OK" is a section the controller does not want: skipped, and the update goes on.
    if (reply.code != RES_OK)
    {
        tell ("section " + std::to_string (section) + " skipped: the controller answered its begin with " + hexCode (reply.code));
        // Returns true although no payload went out, so bytesSent ends below bytesTotal after a
        // skipped section.
        return true;
    }

    // An empty section gives 0 chunks: its begin is sent, the loop does not run and the section
    // counts as sent.
    const auto chunks = UpdateReports::chunkCount (size);

    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
    {
        const Step step { "data", section, chunk + 1, chunks };
        // Shows the state left by the previous reply. The bytes of a section's last chunk
        // therefore appear with the next call, at the start of the next section or when finishing
        // begins.
        showProgress (deviceFraction);
        UpdateReports::fillSectionData (report, section, payload, size, chunk);

        if (! exchange (step, report, timeouts.dataReply, reply))
            return false;

        if (! UpdateReports::acceptsDataReply (reply.code, chunk, chunks))
            return fail (step, "the controller answered " + hexCode (reply.code)
                                   + (chunk + 1 < chunks ? ", not 0xF9" : ", not 0xFE or 0xFB"));

        deviceFraction = fractionOf (reply.percent);
        // Counted only after the reply was accepted. The minimum handles the partial last chunk:
        // 125 bytes add 62, 62 and 1.
        shown.bytesSent += std::min (UpdateReports::chunkSize, size - chunk * UpdateReports::chunkSize);
    }

    return true;
}

bool UpdateTransfer::finish (unsigned char* report)
{
    UpdateReports::fillFinish (report);

    // After a quit nobody is left to take the answer: the controller is told, and that is all.
    if (stopped)
    {
        if (const int error = link.send (report); error != 0)
            fail ({ "finish" }, writeFailure (error));

        return false;
    }

    // Taken once before the first poll and compared only after a busy reply and its pause, so at
    // least one poll goes out, and the time spent can exceed the limit by a reply wait and a
    // pause.
    const auto deadline = link.now() + std::chrono::milliseconds (timeouts.finishLimit);

    for (std::size_t poll = 1;; ++poll)
    {
        const Step step { "finish", 0, poll };
        // The same finish report is sent again on each poll; a busy reply leads to the next one,
        // while a code other than busy or complete ends the update.
        Reply reply;

        if (! exchange (step, report, timeouts.commandReply, reply))
            return false;

        if (reply.code != RES_COMPLETE && reply.code != RES_BUSY)
            return fail (step, "the controller answered " + hexCode (reply.code) + ", not 0xF7 or 0xFC");

        showProgress (fractionOf (reply.percent));
        const bool paused = link.pause (timeouts.finishPause);

        // Tested before `paused`, so a quit during the pause after the final reply does not turn a
        // completed update into a stopped one.
        if (reply.code == RES_COMPLETE)
            return true;

        if (! paused)
        {
            stopped = true;
            return fail (step, quitRequested);
        }

        if (link.now() >= deadline)
            return fail (step, "the controller was still busy after " + milliseconds (timeouts.finishLimit));
    }
}
