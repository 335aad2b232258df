/*
 * Keeps a record of each controller found and writes what happens to it as JSON lines, plain lines
 * or progress drawn in place. found() adds a record and returns its index, which progress(),
 * diagnostic() and outcome() use to reach it; summary() closes with a table built from all
 * records. The public methods take one lock, which guards the records, the output and the count of
 * drawn lines, and the private helpers rely on their caller holding it.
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

    // How often a terminal's progress is drawn anew when no percentage has changed.
    constexpr auto redrawInterval = std::chrono::milliseconds (100);

    // The failed case leaves the switch for the return below, which also gives a value outside the
    // enumeration a name.
    const char* outcomeName (UpdateTransfer::Outcome outcome)
    {
        switch (outcome)
        {
            case UpdateTransfer::Outcome::complete: return "complete";
            case UpdateTransfer::Outcome::stopped:  return "stopped";
            case UpdateTransfer::Outcome::failed:   break;
        }

        return "failed";
    }

    std::string minutesAndSeconds (std::chrono::duration<double> took)
    {
        // Rounds to whole seconds before splitting them: 83.6 s becomes 84 and reads "1:24".
        // Minutes are not carried into hours, so an hour reads "60:00".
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
            // Rows may differ in length. The list of widths grows to the longest so far and never
            // shrinks, so the indexing below stays in range.
            widths.resize (std::max (widths.size(), row.size()));

            for (std::size_t column = 0; column < row.size(); ++column)
                widths[column] = std::max (widths[column], row[column].size());
        }

        std::string text;

        for (const auto& row : rows)
        {
            std::string line;

            // A cell is padded to its column's width plus two: "USB" in a column 8 wide gets 7
            // spaces. The last cell gets none.
            for (std::size_t column = 0; column < row.size(); ++column)
                line += row[column] + std::string (column + 1 < row.size() ? widths[column] - row[column].size() + 2 : 0, ' ');

            // An empty last cell leaves the padding of the one before it, which is cut here. For a
            // line of spaces only, npos + 1 wraps to 0 and the line comes out empty.
            text += line.substr (0, line.find_last_not_of (' ') + 1) + "\n";
        }

        return text;
    }
}

FlashReport::FlashReport (const Streams& output, bool asJson, bool severalControllers, int version)
    : streams (output), json (asJson), several (severalControllers), updateVersion (version)
{
}

std::size_t FlashReport::found (const Controller& controller)
{
    const std::lock_guard<std::mutex> guard (lock);
    Shown shown;
    shown.controller = controller;
    // An empty leftAlone is what marks a controller as one to update. The drawing, the summary and
    // the JSON all go by this flag.
    shown.updated = controller.leftAlone.empty();
    controllers.push_back (shown);

    if (json)
    {
        streams.out << JsonObject()
                           .with ("event", "found")
                           .with ("node", controller.node)
                           .with ("usb", controller.usbPort)
                           .with ("firmware", firmwareVersionText (controller.firmware))
                           .with ("state", shown.updated ? std::string ("free") : controller.leftAlone)
                           .with ("update", firmwareVersionText (updateVersion))
                           .line()
                    << std::endl;
    }

    if (! several)
    {
        people() << "controller firmware: " << firmwareVersionText (controller.firmware) << "\n"
                 << "update firmware:     " << firmwareVersionText (updateVersion) << std::endl;
    }
    else
    {
        // The record has been added already, so a size of 1 means the first controller: the
        // update's version is printed once, above them all.
        if (controllers.size() == 1)
            people() << "update firmware: " << firmwareVersionText (updateVersion) << "\n";

        people() << controller.node << " (USB port " << controller.usbPort << "): firmware " << firmwareVersionText (controller.firmware)
                 << (shown.updated ? "" : ", " + controller.leftAlone + ": " + controller.reason) << std::endl;
    }

    // Records are only ever appended, so an index stays valid for the life of the report.
    return controllers.size() - 1;
}

void FlashReport::progress (std::size_t index, const TransferProgress& progress)
{
    const std::lock_guard<std::mutex> guard (lock);
    // at() throws std::out_of_range for an index that found() did not give out.
    auto& shown = controllers.at (index);
    // A report with every byte sent moves neither time point, so repeated reports at the end do
    // not stretch the time the rate is worked out from.
    const auto now = Clock::now();

    // The rate counts the time the data took: from the first chunk to the last.
    if (progress.bytesSent == 0)
        shown.dataStarted = shown.dataEnded = now;
    else if (progress.bytesSent < progress.bytesTotal)
        shown.dataEnded = now;

    const int percent = ProgressLine::percent (progress);
    // The stored percentage starts at -1, so a first report of 0 % already counts as a change and
    // is shown.
    const bool changed = percent != shown.percent;
    shown.last = progress;
    shown.percent = percent;

    // JSON and plain lines are written only when the percentage changes. A terminal is also
    // redrawn once 100 ms have passed, which keeps the bytes and the rate moving within one
    // percentage.
    if (json && changed)
        streams.out << JsonObject()
                           .with ("event", "progress")
                           .with ("node", shown.controller.node)
                           .with ("percent", percent)
                           .with ("bytes", (juce::int64) progress.bytesSent)
                           .with ("total", (juce::int64) progress.bytesTotal)
                           .line()
                    << std::endl;
    else if (drawsInPlace() && (changed || now - drawnAt >= redrawInterval))
        drawProgress();
    else if (! json && ! streams.terminal && changed)
        streams.out << (several ? shown.controller.node + ": " : "") << ProgressLine::plain (progress) << std::endl;
}

void FlashReport::diagnostic (std::size_t index, const std::string& line)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto& node = controllers.at (index).controller.node;

    // A diagnostic line never lands inside the progress: that goes, the line comes, and it is drawn anew.
    const bool drawn = drawnLines > 0;
    // Whether progress was drawn is noted beforehand, because erasing sets drawnLines to 0.
    eraseProgress();

    // The sink is called with the lock held. It must not call back into this report: std::mutex is
    // not recursive, and the thread would block itself.
    if (streams.diagnostics)
        streams.diagnostics (node + ": " + line);

    if (drawn)
        drawProgress();
}

void FlashReport::note (const std::string& line)
{
    const std::lock_guard<std::mutex> guard (lock);
    const bool drawn = drawnLines > 0;
    // Handled as in diagnostic(), but with no node in front, as the line belongs to no single
    // controller.
    eraseProgress();

    if (streams.diagnostics)
        streams.diagnostics (line);

    if (drawn)
        drawProgress();
}

void FlashReport::outcome (std::size_t index, const Result& result)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& shown = controllers.at (index);
    shown.result = result;

    // Only JSON tells of the outcome at once; for people it is stored and shown in the summary's
    // table.
    if (json)
        writeJson ("outcome", shown);
}

void FlashReport::summary()
{
    const std::lock_guard<std::mutex> guard (lock);

    // The last state of the progress stays on the terminal.
    if (drawsInPlace() && std::any_of (controllers.begin(), controllers.end(), [] (const Shown& shown) { return shown.percent >= 0; }))
    {
        // Draws once more whatever the redraw interval held back. A single line has no line break
        // of its own, so one is added below to keep the table off it.
        drawProgress();

        if (! several)
            streams.out << "\n";
    }

    // Forgets the drawn lines so that a later note() neither erases this last progress nor draws
    // it again.
    drawnLines = 0;

    // Controllers left alone get their JSON outcome here; those updated had theirs written by
    // outcome().
    if (json)
        for (const auto& shown : controllers)
            if (! shown.updated)
                writeJson ("outcome", shown);

    std::vector<std::vector<std::string>> rows { { "controller", "USB port", "before", "after", "outcome", "time", "cause" } };

    for (const auto& shown : controllers)
    {
        const auto& controller = shown.controller;
        // True for a stopped update too, so its cause is shown like that of a failure.
        const bool failed = shown.updated && shown.result.outcome != UpdateTransfer::Outcome::complete;
        rows.push_back ({ controller.node, controller.usbPort, firmwareVersionText (controller.firmware), firmwareAfter (shown),
                          shown.updated ? outcomeName (shown.result.outcome) : controller.leftAlone,
                          shown.updated ? minutesAndSeconds (shown.result.took) : "",
                          failed ? shown.result.cause : shown.updated ? "" : controller.reason });
    }

    people() << columns (rows) << std::flush;
}

std::string FlashReport::firmwareAfter (const Shown& shown) const
{
    if (shown.updated && shown.result.outcome == UpdateTransfer::Outcome::complete)
        return firmwareVersionText (updateVersion);

    // Once the controller has taken the header, an update cut short may have left anything.
    return shown.updated && shown.result.tookHeader ? "unknown" : firmwareVersionText (shown.controller.firmware);
}

std::string FlashReport::progressLine (const Shown& shown) const
{
    // Only the single-controller line shows a rate, so only there is the time between the first
    // and last data needed.
    if (! several)
        return ProgressLine::bar (shown.last, std::chrono::duration<double> (shown.dataEnded - shown.dataStarted).count());

    return ProgressLine::labelled (shown.controller.node, shown.last);
}

void FlashReport::drawProgress()
{
    // The cursor goes back to the first line drawn and each line is written over; what a longer
    // line before left behind is cleared.
    if (several && drawnLines > 0)
        streams.out << "\x1b[" << drawnLines << "A";

    std::size_t lines = 0;

    for (const auto& shown : controllers)
    {
        // A controller has no line until its first progress, so the block can grow from one
        // drawing to the next; the count below records its new height.
        if (! shown.updated || shown.percent < 0)
            continue;

        // Return to column one, write over the old text, then clear what is left of it. With
        // several controllers each line ends in a break, leaving the cursor below the block; a
        // single line keeps the cursor on it.
        streams.out << "\r" << progressLine (shown) << "\x1b[K" << (several ? "\n" : "");
        ++lines;
    }

    streams.out << std::flush;
    drawnLines = lines;
    drawnAt = Clock::now();
}

void FlashReport::eraseProgress()
{
    if (drawnLines == 0)
        return;

    // With 3 lines drawn the cursor is 3 lines below the first and goes up by 3. A single line
    // needs no move, as the cursor is still on it.
    if (several)
        streams.out << "\x1b[" << drawnLines << "A";

    // Clears from the start of the line to the end of the screen, so the whole block goes at once.
    streams.out << "\r\x1b[J" << std::flush;
    drawnLines = 0;
}

// Called from outcome() for an updated controller and from summary() for one left alone. A skipped
// one gives its state and reason as the cause and has no seconds; a completed one has no cause.
// Those gaps are void values, so the keys are the same in every outcome line.
void FlashReport::writeJson (const char* event, const Shown& shown)
{
    const auto& controller = shown.controller;
    const bool failed = shown.updated && shown.result.outcome != UpdateTransfer::Outcome::complete;
    JsonObject object;
    object.with ("event", event)
        .with ("node", controller.node)
        .with ("usb", controller.usbPort)
        .with ("outcome", shown.updated ? std::string (outcomeName (shown.result.outcome)) : "skipped")
        .with ("cause", failed ? juce::var (juce::String (shown.result.cause))
                               : shown.updated ? juce::var() : juce::var (juce::String (controller.leftAlone + ": " + controller.reason)))
        .with ("firmware_before", firmwareVersionText (controller.firmware))
        .with ("firmware_after", firmwareAfter (shown))
        .with ("seconds", shown.updated ? juce::var (shown.result.took.count()) : juce::var());
    streams.out << object.line() << std::endl;
}
