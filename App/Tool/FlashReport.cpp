/*
 * Keeps one record per controller and turns what happens to it into JSON events, a drawing on the
 * terminal or plain lines. A controller enters through found, whose number the later calls use;
 * progress updates its record, and one of outcome, leftAlone or leftForItsFirmware closes it by
 * way of end. The summary comes last and reads the closed records. One lock guards the records, as
 * updates on worker threads share the report; the private helpers that read them expect the caller
 * to hold it. With JSON, stdout carries only objects and the text for people goes to stderr.
 */
#include "FlashReport.h"

#include "JsonObject.h"
#include "ProgressLine.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    using Clock = std::chrono::steady_clock;
    using Ending = FlashReport::Ending;

    // How often a terminal's progress is drawn anew when no percentage has changed.
    constexpr auto redrawInterval = std::chrono::milliseconds (100);

    Ending endingOf (UpdateTransfer::Outcome outcome)
    {
        switch (outcome)
        {
            case UpdateTransfer::Outcome::complete: return Ending::complete;
            case UpdateTransfer::Outcome::stopped:  return Ending::stopped;
            case UpdateTransfer::Outcome::gone:     return Ending::gone;
            case UpdateTransfer::Outcome::failed:   break;
        }

        return Ending::failed;
    }

    // True for an update that began, not only for one that succeeded. It decides whether a time is
    // shown, and whether the firmware afterwards can differ from the one before.
    bool wasUpdated (Ending ending) { return ending == Ending::complete || ending == Ending::failed || ending == Ending::stopped; }

    const char* const goneBeforeItsUpdate = "it left before its update began";

    std::string minutesAndSeconds (std::chrono::duration<double> took)
    {
        // Rounded to whole seconds before it is split, so 119.6 s becomes 120 and reads 2:00,
        // never 1:60. Minutes are not carried into hours: 3725 s reads 62:05.
        const auto seconds = (long) std::lround (took.count());
        char text[24];
        std::snprintf (text, sizeof (text), "%ld:%02ld", seconds / 60, seconds % 60);
        return text;
    }

    // Rows of text in columns as wide as their widest cell, two spaces apart (every cell is ASCII).
    std::string columns (const std::vector<std::vector<std::string>>& rows)
    {
        std::vector<std::size_t> widths;

        for (const auto& row : rows)
        {
            // Rows may differ in length: the list of widths grows to the longest row and never
            // shrinks.
            widths.resize (std::max (widths.size(), row.size()));

            for (std::size_t column = 0; column < row.size(); ++column)
                widths[column] = std::max (widths[column], row[column].size());
        }

        std::string text;

        for (const auto& row : rows)
        {
            std::string line;

            // In a column 10 wide, a cell of 7 characters is followed by 5 spaces: 3 to fill the
            // column and 2 between columns. The last cell of a row gets none. The subtraction
            // cannot wrap, as a width is at least as large as each cell in its column.
            for (std::size_t column = 0; column < row.size(); ++column)
                line += row[column] + std::string (column + 1 < row.size() ? widths[column] - row[column].size() + 2 : 0, ' ');

            // Empty cells at the end of a row would leave trailing spaces. For a row that is all
            // blank, npos + 1 wraps to 0 and leaves an empty line.
            text += line.substr (0, line.find_last_not_of (' ') + 1) + "\n";
        }

        return text;
    }
}

// These words are both shown to people and written as the JSON outcome. The two for firmware are
// shared constants, because found compares a controller's state with them.
const char* FlashReport::nameOf (Ending ending)
{
    switch (ending)
    {
        case Ending::complete: return "complete";
        case Ending::failed:   return "failed";
        case Ending::stopped:  return "stopped";
        case Ending::skipped:  return "skipped";
        case Ending::upToDate: return upToDate;
        case Ending::newer:    return newer;
        case Ending::gone:     return "gone";
        case Ending::pending:  break;
    }

    return "pending";
}

FlashReport::FlashReport (Printer& output, Layout shape, bool json, bool onTerminal, int version)
    : printer (output), layout (shape), asJson (json), terminal (onTerminal), updateVersion (version)
{
}

// The number returned is the position in the list. No method here removes a record, so it stays
// valid for the later calls; they look it up with at, which throws for a number that found never
// gave.
std::size_t FlashReport::found (const Controller& controller)
{
    const std::scoped_lock guard (lock);
    Shown shown;
    shown.controller = controller;
    controllers.push_back (shown);

    // The event does not replace the text below: with JSON both are written, the text through say
    // to stderr.
    if (json())
    {
        printer.toOut (JsonObject()
                           .with ("event", "found")
                           .with ("node", controller.node)
                           .with ("usb", controller.usbPort)
                           .with ("firmware", firmwareVersionText (controller.firmware))
                           .with ("state", controller.state)
                           .with ("update", firmwareVersionText (updateVersion))
                           .line()
                       + "\n");
    }

    std::string text;

    if (! several())
    {
        // One that is not to be updated has its diagnostic instead.
        if (controller.reason.empty())
            text = "controller firmware: " + firmwareVersionText (controller.firmware) + "\n"
                   + "update firmware:     " + firmwareVersionText (updateVersion) + "\n";
    }
    else
    {
        // The update's version is the same for all controllers, so it heads the list once, with
        // the first one; the record is already added, hence 1 and not 0.
        if (controllers.size() == 1)
            text = "update firmware: " + firmwareVersionText (updateVersion) + "\n";

        // A production line's operator gets one line for a controller left alone as up to date: its ending.
        if (layout != Layout::watch || (controller.state != upToDate && controller.state != newer))
            text += controller.node + " (USB port " + controller.usbPort + "): firmware " + firmwareVersionText (controller.firmware)
                    + (controller.reason.empty() ? "" : ", " + controller.state + ": " + controller.reason) + "\n";
    }

    // Each piece of text above ends in a newline and say adds its own, so the last one is cut off.
    // Empty text means there is nothing to tell people.
    if (! text.empty())
        say (text.substr (0, text.size() - 1));

    return controllers.size() - 1;
}

// A report with every byte sent does not move dataEnded, so the wait for the controller's answer
// to the finish does not lower the rate.
void FlashReport::progress (std::size_t index, const TransferProgress& progress)
{
    const std::scoped_lock guard (lock);
    auto& shown = controllers.at (index);
    const auto now = Clock::now();

    // The rate counts the time the data took: from the first chunk to the last.
    if (progress.bytesSent == 0)
        shown.dataStarted = shown.dataEnded = now;
    else if (progress.bytesSent < progress.bytesTotal)
        shown.dataEnded = now;

    const int percent = ProgressLine::percent (progress);
    const bool changed = percent != shown.percent;
    shown.last = progress;
    shown.percent = percent;

    // JSON and plain output get an entry only when the percentage changes. A terminal is also
    // redrawn when it does not, once 100 ms have passed since the last drawing; drawnAt is shared,
    // so a drawing made for one controller holds off the unchanged ones of the others.
    if (json() && changed)
        printer.progress (index, JsonObject()
                                     .with ("event", "progress")
                                     .with ("node", shown.controller.node)
                                     .with ("percent", percent)
                                     .with ("bytes", (juce::int64) progress.bytesSent)
                                     .with ("total", (juce::int64) progress.bytesTotal)
                                     .line()
                                     + "\n");
    else if (drawsInPlace() && (changed || now - drawnAt >= redrawInterval))
        draw();
    else if (! json() && ! terminal && changed)
        printer.progress (index, (several() ? shown.controller.node + ": " : "") + ProgressLine::plain (progress) + "\n");
}

void FlashReport::diagnostic (std::size_t index, const std::string& line)
{
    const std::scoped_lock guard (lock);
    printer.diagnostic (controllers.at (index).controller.node + ": " + line);
}

void FlashReport::note (const std::string& line)
{
    printer.diagnostic (line);
}

// FlashBench takes a new sleep hold each time its running updates go from none to one, so the same
// line can come up again and again in a long watch; insert tells whether it is new. The lock
// covers only that test.
void FlashReport::noteOnce (const std::string& line)
{
    {
        const std::scoped_lock guard (lock);

        if (! noted.insert (line).second)
            return;
    }

    note (line);
}

// Takes no lock, because found, outcome and end call it while they hold it. With JSON the text has
// to keep off stdout, where a reader expects one object per line.
void FlashReport::say (const std::string& line)
{
    if (json())
        printer.toErr (line + "\n");
    else
        printer.toOut (line + "\n");
}

void FlashReport::problem (const std::string& line)
{
    printer.toErr (line + "\n");
}

// The result, the ending and the cause are all set before end, which writes them out and counts
// this controller among the ended ones. A completed update has its cause emptied, whatever the
// result carries.
void FlashReport::outcome (std::size_t index, const Result& result)
{
    const std::scoped_lock guard (lock);
    auto& shown = controllers.at (index);
    shown.result = result;
    shown.ending = endingOf (result.outcome);
    shown.cause = result.outcome == UpdateTransfer::Outcome::complete ? std::string()
                  : result.outcome == UpdateTransfer::Outcome::gone   ? std::string (goneBeforeItsUpdate)
                                                                       : result.cause;

    // One controller that went before its update shows no table: this line tells of it.
    if (! several() && shown.ending == Ending::gone)
        say (shown.controller.node + ": gone: " + shown.cause);

    end (shown);
}

void FlashReport::leftAlone (std::size_t index, Ending ending, const std::string& state, const std::string& reason)
{
    const std::scoped_lock guard (lock);
    auto& shown = controllers.at (index);
    auto& controller = shown.controller;
    shown.ending = ending;

    // A controller skipped is told of as it was last seen, which may differ from how it was found.
    if (ending == Ending::skipped && ! state.empty())
    {
        controller.state = state;
        controller.reason = reason;
    }

    // State and reason are joined here for the JSON outcome and the watch line. The summary table
    // has a column for each and takes them from the controller instead.
    if (ending == Ending::skipped)
        shown.cause = controller.state + ": " + controller.reason;
    else if (ending == Ending::gone)
        shown.cause = "it left before it could be taken";

    end (shown);
}

// The firmware is stored anew because the controller may have been found earlier with another
// version, for instance while a different updater still held it. The reason goes into the cause
// only.
void FlashReport::leftForItsFirmware (std::size_t index, Ending ending, int firmware, const std::string& reason)
{
    const std::scoped_lock guard (lock);
    auto& shown = controllers.at (index);
    shown.controller.firmware = firmware;
    shown.controller.state = nameOf (ending);
    shown.ending = ending;
    shown.cause = reason;

    // One controller's versions were not shown: this line is all there is to say of it.
    if (! several())
        say (shown.controller.node + ": " + shown.controller.state + ": " + reason);

    end (shown);
}

// Called with the lock held and the ending already set. Outside a watch only the JSON event is
// written here; people read the endings in the summary or in the single line already said.
void FlashReport::end (Shown& shown)
{
    if (json())
        writeOutcome (shown);

    if (layout != Layout::watch)
        return;

    // A production line's operator sees each ending as it comes, and how the line stands.
    std::string line = shown.controller.node + " (USB port " + shown.controller.usbPort + "): " + nameOf (shown.ending) + ", firmware "
                       + firmwareVersionText (shown.controller.firmware);

    if (wasUpdated (shown.ending))
        line += " -> " + firmwareAfter (shown) + " in " + minutesAndSeconds (shown.result.took);

    if (! shown.cause.empty())
        line += "; " + shown.cause;

    // Counted with countsNow, not counts, which would take the lock a second time. This controller
    // is included, as its ending is set by now.
    line += "  (so far " + countsText (countsNow()) + ")";
    say (line);

    // The update that has just ended must leave the drawing now, rather than when another one next
    // reports progress.
    if (drawsInPlace())
        draw();
}

// Skipped and gone are added up for people: 1 skipped and 2 gone read as 3 not updated. The JSON
// summary keeps them apart.
std::string FlashReport::countsText (const Counts& counts)
{
    return std::to_string (counts.complete) + " complete, " + std::to_string (counts.upToDate) + " up to date, "
           + std::to_string (counts.newer) + " newer, " + std::to_string (counts.failed) + " failed, " + std::to_string (counts.stopped)
           + " stopped, " + std::to_string (counts.skipped + counts.gone) + " not updated";
}

FlashReport::Counts FlashReport::counts() const
{
    const std::scoped_lock guard (lock);
    return countsNow();
}

// A pending controller counts in found and nowhere else, so found exceeds the sum of the endings
// by the number still pending. In flashExitStatus such a controller keeps the status from being
// complete.
FlashReport::Counts FlashReport::countsNow() const
{
    Counts counted;
    counted.found = (int) controllers.size();

    for (const auto& shown : controllers)
    {
        switch (shown.ending)
        {
            case Ending::complete: ++counted.complete; break;
            case Ending::failed:   ++counted.failed; break;
            case Ending::stopped:  ++counted.stopped; break;
            case Ending::skipped:  ++counted.skipped; break;
            case Ending::upToDate: ++counted.upToDate; break;
            case Ending::newer:    ++counted.newer; break;
            case Ending::gone:     ++counted.gone; break;
            case Ending::pending:  break;
        }
    }

    return counted;
}

// To be called once every controller has its ending, with the status the command will return,
// which the JSON summary repeats.
void FlashReport::summary (int exitStatus)
{
    const std::scoped_lock guard (lock);

    // The last state of the progress stays on the terminal.
    if (drawsInPlace())
    {
        draw();
        printer.keepDrawing();
    }

    // One controller that was never updated has said why on stderr already.
    const bool anyUpdated = std::any_of (controllers.begin(), controllers.end(), [] (const Shown& shown) { return wasUpdated (shown.ending); });

    // With several, the table is shown as soon as one was found, even if none was updated. With
    // one, it is shown only after an update that began; an update that failed or was stopped
    // counts as such.
    if (several() ? ! controllers.empty() : anyUpdated)
    {
        std::vector<std::vector<std::string>> rows { { "controller", "USB port", "before", "after", "outcome", "time", "cause" } };

        for (const auto& shown : controllers)
        {
            const auto& controller = shown.controller;
            const bool skipped = shown.ending == Ending::skipped;
            // A skipped controller shows its state as the outcome and only its reason as the
            // cause; taking shown.cause here would repeat the state.
            rows.push_back ({ controller.node, controller.usbPort, firmwareVersionText (controller.firmware), firmwareAfter (shown),
                              skipped ? controller.state : nameOf (shown.ending),
                              wasUpdated (shown.ending) ? minutesAndSeconds (shown.result.took) : "",
                              skipped ? controller.reason : shown.cause });
        }

        // A production line's summary stands apart from the lines of its endings; a bench's ends
        // with its totals.
        auto table = (layout == Layout::watch ? "\n" : "") + columns (rows);

        if (several())
        {
            const auto counted = countsNow();
            table += "total: " + std::to_string (counted.found) + (counted.found == 1 ? " controller, " : " controllers, ") + countsText (counted)
                     + "\n";
        }

        if (json())
            printer.toErr (table);
        else
            printer.toOut (table);
    }

    // Written even when no controller was found, with zeros and the exit status, so that a script
    // reading the events gets a closing one here.
    if (json())
    {
        const auto counted = countsNow();
        printer.toOut (JsonObject()
                           .with ("event", "summary")
                           .with ("controllers", counted.found)
                           .with ("complete", counted.complete)
                           .with ("up_to_date", counted.upToDate)
                           .with ("newer", counted.newer)
                           .with ("failed", counted.failed)
                           .with ("stopped", counted.stopped)
                           .with ("skipped", counted.skipped)
                           .with ("gone", counted.gone)
                           .with ("exit", exitStatus)
                           .line()
                       + "\n");
    }
}

// After a complete update this is the file's version, not one read back from the controller. An
// update that failed or was stopped before the header was taken left the old firmware in place, so
// the version from before is given again.
std::string FlashReport::firmwareAfter (const Shown& shown) const
{
    if (shown.ending == Ending::complete)
        return firmwareVersionText (updateVersion);

    // Once the controller has taken the header, an update cut short may have left anything.
    return wasUpdated (shown.ending) && shown.result.tookHeader ? "unknown" : firmwareVersionText (shown.controller.firmware);
}

// A single controller has the line to itself and gets a bar, along with the seconds its data took
// so far. With several, each line starts with the node and no time is passed.
std::string FlashReport::progressLine (const Shown& shown) const
{
    if (! several())
        return ProgressLine::bar (shown.last, std::chrono::duration<double> (shown.dataEnded - shown.dataStarted).count());

    return ProgressLine::labelled (shown.controller.node, shown.last);
}

void FlashReport::draw()
{
    // A production line draws only the updates under way: each ending has had its line.
    std::vector<std::string> lines;

    // A controller whose percent is still negative has no progress to draw. A bench keeps its
    // ended updates in the drawing, unlike a watch.
    for (const auto& shown : controllers)
        if (shown.percent >= 0 && (layout != Layout::watch || shown.ending == Ending::pending))
            lines.push_back (progressLine (shown));

    printer.draw (std::move (lines), ! several());
    drawnAt = Clock::now();
}

// Needs the ending and the cause set. An empty cause, and the time of a controller whose update
// never began, are passed as an empty var rather than as "" or 0, so that no update is not taken
// for one of 0 seconds. The time is not rounded as it is in the table.
void FlashReport::writeOutcome (const Shown& shown)
{
    const auto& controller = shown.controller;
    const auto& cause = shown.cause;
    printer.toOut (JsonObject()
                       .with ("event", "outcome")
                       .with ("node", controller.node)
                       .with ("usb", controller.usbPort)
                       .with ("outcome", nameOf (shown.ending))
                       .with ("cause", cause.empty() ? juce::var() : juce::var (juce::String (cause)))
                       .with ("firmware_before", firmwareVersionText (controller.firmware))
                       .with ("firmware_after", firmwareAfter (shown))
                       .with ("seconds", wasUpdated (shown.ending) ? juce::var (shown.result.took.count()) : juce::var())
                       .line()
                   + "\n");
}
