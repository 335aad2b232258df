#pragma once

#include "Diagnostics.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes what qtx-updtool has to say on a thread of its own, so that an output that cannot keep up
// (a terminal paused with Ctrl+S, a pager nobody scrolls, a slow pipe) never holds up an update or
// a quit. Nothing that is given here waits for the output.
//
// Lines are written in the order given, and none is lost. Progress only says where things stand,
// and is merged: while the output is behind, a progress line replaces the one of the same key not
// yet written, and the drawing in place on a terminal is drawn as it stands when the output can take
// it. Lines given meanwhile go above the drawing, which is drawn again below them.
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
    enum class To { out, err, diagnostics };

    struct Queued
    {
        To to;
        std::string text;
    };

    // What the writing thread shares with the rest, and keeps alive while it runs.
    struct Shared
    {
        Outputs outputs;
        std::mutex lock;
        std::condition_variable changed;
        std::vector<Queued> lines;
        std::map<std::size_t, std::string> progress;
        bool drawingChanged = false;
        std::vector<std::string> drawing;
        bool oneLine = false;
        bool keepDrawing = false;
        bool writing = false;
        bool ending = false;

        // The writing thread's own: how many lines of the drawing are on the terminal.
        std::size_t drawnLines = 0;
        bool drawn = false;
    };

    static void write (const std::shared_ptr<Shared>& shared);
    static bool idle (const Shared& shared);
    void add (To to, std::string text);

    std::shared_ptr<Shared> shared;
    std::thread thread;
    bool gaveUp = false;
};
