#pragma once

#include "Diagnostics.h"
#include "UpdateTransfer.h"

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// What `qtx-updtool flash` shows of its updates, from the message thread and the workers alike: the
// controllers it found, the progress of each, the diagnostics, each outcome and a summary at the end.
//
// On a terminal the progress is drawn in place: for one controller a line with a bar, the bytes,
// the rate and the time left, for several a line each with the node, a bar and the percentage.
// Elsewhere it is a plain line for each new percentage. With JSON, stdout carries one JSON object
// per line (events "found", "progress" and "outcome") and the text for people goes to stderr.
class FlashReport
{
public:
    struct Streams
    {
        std::ostream& out;
        std::ostream& err;
        bool terminal = false;       // `out` is a terminal
        Diagnostics diagnostics;
    };

    struct Controller
    {
        std::string node;       // "/dev/hidraw3"
        std::string usbPort;    // "1-4.2"
        int firmware = -1;      // as it reports it
        // Why it is not updated ("in use", "may not be opened"); empty for one that is.
        std::string leftAlone;
        std::string reason;     // a few words more on why it is left alone
    };

    struct Result
    {
        UpdateTransfer::Outcome outcome = UpdateTransfer::Outcome::failed;
        std::string cause;            // where and why it failed
        bool tookHeader = false;      // its firmware may have changed
        std::chrono::duration<double> took {};
    };

    // `several`: more than one controller may be updated, each shown by its node.
    FlashReport (const Streams& streams, bool json, bool several, int updateVersion);

    // Tells of a controller found, before the updates start; its number for the calls below.
    std::size_t found (const Controller& controller);

    // From a worker: where the update of controller `index` stands, and what it has to say.
    void progress (std::size_t index, const TransferProgress& progress);
    void diagnostic (std::size_t index, const std::string& line);

    // A diagnostic of the whole run, from any thread.
    void note (const std::string& line);

    // Once the worker of controller `index` has ended.
    void outcome (std::size_t index, const Result& result);

    // Ends the progress and shows each controller's outcome.
    void summary();

private:
    struct Shown
    {
        Controller controller;
        TransferProgress last;
        int percent = -1;
        bool updated = false;
        Result result;
        std::chrono::steady_clock::time_point dataStarted, dataEnded;
    };

    std::ostream& people() const { return json ? streams.err : streams.out; }
    bool drawsInPlace() const { return streams.terminal && ! json; }
    // The firmware a controller has after its update, as far as is known.
    std::string firmwareAfter (const Shown& shown) const;
    void drawProgress();
    void eraseProgress();
    std::string progressLine (const Shown& shown) const;
    void writeJson (const char* event, const Shown& shown);

    const Streams streams;
    const bool json;
    const bool several;
    const int updateVersion;

    std::mutex lock;
    std::vector<Shown> controllers;
    // Lines of progress drawn on the terminal now, which the next drawing replaces.
    std::size_t drawnLines = 0;
    std::size_t drawnWidth = 0;
    std::chrono::steady_clock::time_point drawnAt {};
};
