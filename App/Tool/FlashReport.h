#pragma once

#include "Printer.h"
#include "UpdateTransfer.h"

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// What `qtx-updtool flash` shows of its updates, from the message thread and the workers alike: the
// controllers it found, the progress of each, the diagnostics, each ending and a summary at the end.
// All of it goes through the printer: nothing here waits for the output.
//
// On a terminal the progress is drawn in place: for one controller a line with a bar, the bytes,
// the rate and the time left, for several a line each with the node, a bar and the percentage.
// Elsewhere it is a plain line for each new percentage. With JSON, stdout carries one JSON object
// per line (events "found", "progress", "outcome" and last "summary") and the text for people goes
// to stderr.
class FlashReport
{
public:
    enum class Layout
    {
        one,       // one controller: its versions, then its progress
        several,   // a bench: each controller by its node
        watch      // a production line: a bench whose every ending gets a line as it comes
    };

    // The states of a controller left alone for its firmware: the update file's, or a newer one.
    static constexpr const char* upToDate = "up to date";
    static constexpr const char* newer = "newer";

    struct Controller
    {
        std::string node;       // "/dev/hidraw3"
        std::string usbPort;    // "1-4.2"
        int firmware = -1;      // as it reports it
        std::string state;      // as found: "free", "in use", "may not be opened", "up to date", ...
        std::string reason;     // a few words on why it is not free; empty for one that is
    };

    struct Result
    {
        UpdateTransfer::Outcome outcome = UpdateTransfer::Outcome::failed;
        std::string cause;            // where and why it failed
        bool tookHeader = false;      // its firmware may have changed
        std::chrono::duration<double> took {};
    };

    // How a controller found ends; `pending` until it does.
    enum class Ending { pending, complete, failed, stopped, skipped, upToDate, newer, gone };

    struct Counts
    {
        int found = 0, complete = 0, failed = 0, stopped = 0, skipped = 0, upToDate = 0, newer = 0, gone = 0;
    };

    // "2 complete, 1 up to date, 0 newer, 1 failed, 0 stopped, 0 not updated"
    static std::string countsText (const Counts& counts);

    // "complete", "up to date", "newer", ...
    static const char* nameOf (Ending ending);

    FlashReport (Printer& printer, Layout layout, bool json, bool terminal, int updateVersion);

    // Tells of a controller found; its number for the calls below.
    std::size_t found (const Controller& controller);

    // From a worker: where the update of controller `index` stands, and what it has to say.
    void progress (std::size_t index, const TransferProgress& progress);
    void diagnostic (std::size_t index, const std::string& line);

    // A diagnostic of the whole run, from any thread.
    void note (const std::string& line);

    // The same, said once however often it comes: what holds for every controller of the run.
    void noteOnce (const std::string& line);

    // A line for people: on stdout, or with JSON on stderr.
    void say (const std::string& line);

    // Why the command could not do what it was asked, on stderr.
    void problem (const std::string& line);

    // The end of the update of controller `index`, once its worker has ended.
    void outcome (std::size_t index, const Result& result);

    // The end of a controller found that is not taken: skipped (`state` and `reason` as it was
    // last seen, when that differs from how it was found) or gone.
    void leftAlone (std::size_t index, Ending ending, const std::string& state = {}, const std::string& reason = {});

    // A controller left alone for its firmware, as it was read when it was taken: up to date or
    // newer, and why.
    void leftForItsFirmware (std::size_t index, Ending ending, int firmware, const std::string& reason);

    Counts counts() const;

    // Ends the progress and shows each controller's ending, then (JSON) the counts and the
    // command's exit status.
    void summary (int exitStatus);

private:
    struct Shown
    {
        Controller controller;
        TransferProgress last;
        int percent = -1;
        Ending ending = Ending::pending;
        std::string cause;
        Result result;
        std::chrono::steady_clock::time_point dataStarted, dataEnded;
    };

    bool json() const { return asJson; }
    bool several() const { return layout != Layout::one; }
    bool drawsInPlace() const { return terminal && ! asJson; }
    // The firmware a controller has after its ending, as far as is known.
    std::string firmwareAfter (const Shown& shown) const;
    void draw();
    std::string progressLine (const Shown& shown) const;
    void writeOutcome (const Shown& shown);
    void end (Shown& shown);
    Counts countsNow() const;

    Printer& printer;
    const Layout layout;
    const bool asJson;
    const bool terminal;
    const int updateVersion;

    mutable std::mutex lock;
    std::vector<Shown> controllers;
    std::set<std::string> noted;
    std::chrono::steady_clock::time_point drawnAt {};
};
