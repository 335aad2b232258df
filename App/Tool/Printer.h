#pragma once

#include "Diagnostics.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Writes what qtx-updtool has to say on a thread of its own, so that an output that cannot keep up
// (a terminal paused with Ctrl+S, a pager nobody scrolls, a slow pipe) never holds up an update or
// a quit. Nothing that is given here waits for the output.
//
// Lines are written in the order given, and none is lost. Progress only says where things stand,
// and is merged: while the output is behind, a progress line replaces the one of the same key not
// yet written (and is written where it comes, after what was given before it), and the drawing in
// place on a terminal is drawn as it stands when the output can take it. Lines given meanwhile go
// above the drawing, which is drawn again below them.
class Printer
{
public:
    // Writes text to an output as it is, however long that takes; what cannot be written is lost.
    using Writer = std::function<void (const std::string& text)>;

    struct Outputs
    {
        Writer out;
        Writer err;
        Diagnostics diagnostics;   // one line at a time, without its end
    };

    explicit Printer (Outputs outputs);

    // Writes what is left first, unless flush() gave up on it: then the thread is left to write it
    // for as long as the process lives.
    ~Printer();

    Printer (const Printer&) = delete;
    Printer& operator= (const Printer&) = delete;

    void toOut (std::string text);
    void toErr (std::string text);
    void diagnostic (std::string line);

    // A progress line for stdout; it replaces one of the same key not yet written.
    void progress (std::size_t key, std::string text);

    // The progress drawn in place on the terminal that stdout is: `lines`, each written over the
    // last drawing. `oneLine` draws a single line without its end, the cursor staying on it.
    void draw (std::vector<std::string> lines, bool oneLine);

    // The drawing stays as it is on the terminal, and what comes next goes below it.
    void keepDrawing();

    // Waits until all that was given has been written, or `limit` has passed: whether all was. Once
    // it gives up, what is left is written by a thread that the process does not wait for.
    bool flush (std::chrono::milliseconds limit = std::chrono::milliseconds::max());

private:
    // Where a queued entry goes; `keep` is no text but the moment the drawing is left as it is.
    enum class To { out, err, diagnostics, keep };

    struct Queued
    {
        To to;
        std::string text;
        std::optional<std::size_t> progressKey;
    };

    // What the writing thread shares with the rest, and keeps alive while it runs.
    struct Shared
    {
        Outputs outputs;
        std::mutex lock;
        std::condition_variable changed;
        std::vector<Queued> lines;
        bool drawingChanged = false;
        std::vector<std::string> drawing;
        bool oneLine = false;
        bool writing = false;
        bool ending = false;

        // The writing thread's own: whether a drawing is kept in place below the lines, and how
        // many of its lines are on the terminal now.
        bool drawingKept = false;
        std::size_t drawnLines = 0;
    };

    static void write (const std::shared_ptr<Shared>& shared);
    // One round of writing: `taken` in order, and the drawing.
    static void writeRound (Shared& state, const std::vector<Queued>& taken, bool drawingChanged, const std::vector<std::string>& drawing,
                            bool oneLine);
    static bool idle (const Shared& shared);
    void add (To to, std::string text);

    std::shared_ptr<Shared> shared;
    std::thread thread;
    bool gaveUp = false;
};
