#include "Printer.h"

#include <algorithm>
#include <utility>

namespace
{
    // The terminal's cursor back to where the drawing of `lines` lines began, and all from there
    // erased; a drawing of one line without its end has the cursor on it already.
    std::string eraseDrawing (std::size_t lines, bool oneLine)
    {
        return (oneLine ? std::string() : "\x1b[" + std::to_string (lines) + "A") + "\r\x1b[J";
    }
}

Printer::Printer (Outputs outputs) : shared (std::make_shared<Shared>())
{
    shared->outputs = std::move (outputs);
    thread = std::thread ([state = shared] { write (state); });
}

Printer::~Printer()
{
    {
        const std::scoped_lock guard (shared->lock);
        shared->ending = true;
    }

    shared->changed.notify_all();

    // A writer that flush() gave up on would keep the process from ending: it is left behind.
    if (gaveUp)
    {
        thread.detach();
        return;
    }

    flush();
    thread.join();
}

void Printer::toOut (std::string text)
{
    add (To::out, std::move (text));
}

void Printer::toErr (std::string text)
{
    add (To::err, std::move (text));
}

void Printer::diagnostic (std::string line)
{
    add (To::diagnostics, std::move (line));
}

void Printer::progress (std::size_t key, std::string text)
{
    {
        const std::scoped_lock guard (shared->lock);
        auto& lines = shared->lines;
        lines.erase (std::remove_if (lines.begin(), lines.end(), [key] (const Queued& line) { return line.progressKey == key; }), lines.end());
        lines.push_back ({ To::out, std::move (text), key });
    }

    shared->changed.notify_all();
}

void Printer::draw (std::vector<std::string> lines, bool oneLine)
{
    {
        const std::scoped_lock guard (shared->lock);
        shared->drawing = std::move (lines);
        shared->oneLine = oneLine;
        shared->drawingChanged = true;
    }

    shared->changed.notify_all();
}

void Printer::keepDrawing()
{
    add (To::keep, {});
}

bool Printer::flush (std::chrono::milliseconds limit)
{
    std::unique_lock guard (shared->lock);
    const auto done = [this] { return idle (*shared); };

    if (limit == std::chrono::milliseconds::max())
    {
        shared->changed.wait (guard, done);
        return true;
    }

    gaveUp = ! shared->changed.wait_for (guard, limit, done);
    return ! gaveUp;
}

void Printer::add (To to, std::string text)
{
    {
        const std::scoped_lock guard (shared->lock);
        shared->lines.push_back ({ to, std::move (text), {} });
    }

    shared->changed.notify_all();
}

bool Printer::idle (const Shared& state)
{
    return ! state.writing && state.lines.empty() && ! state.drawingChanged;
}

void Printer::write (const std::shared_ptr<Shared>& shared)
{
    auto& state = *shared;
    std::unique_lock guard (state.lock);

    for (;;)
    {
        state.changed.wait (guard, [&] { return state.ending || ! idle (state); });

        if (idle (state))
            return;

        // Taken as they stand, and written without the lock: whatever comes meanwhile waits for
        // the next round.
        const auto taken = std::exchange (state.lines, {});
        const bool drawingChanged = std::exchange (state.drawingChanged, false);
        const auto drawing = state.drawing;
        const bool oneLine = state.oneLine;
        state.writing = true;
        guard.unlock();

        writeRound (state, taken, drawingChanged, drawing, oneLine);

        guard.lock();
        state.writing = false;
        state.changed.notify_all();
    }
}

void Printer::writeRound (Shared& state, const std::vector<Queued>& taken, bool drawingChanged, const std::vector<std::string>& drawing,
                          bool oneLine)
{
    std::string out;
    bool managed = state.drawingKept || drawingChanged;

    auto erase = [&]
    {
        if (state.drawingKept)
            out += eraseDrawing (state.drawnLines, oneLine);

        state.drawnLines = 0;
        state.drawingKept = false;
    };

    auto draw = [&]
    {
        erase();

        for (const auto& text : drawing)
            out += "\r" + text + "\x1b[K" + (oneLine ? "" : "\n");

        state.drawnLines = drawing.size();
        state.drawingKept = ! drawing.empty();
        drawingChanged = false;
    };

    for (const auto& entry : taken)
    {
        // The drawing stays as it stands now, and the next lines go below it.
        if (entry.to == To::keep)
        {
            if (managed && (drawingChanged || ! state.drawingKept))
                draw();

            out += state.drawingKept && oneLine ? "\n" : "";
            state.drawingKept = false;
            state.drawnLines = 0;
            managed = false;
            continue;
        }

        // Lines go above the drawing: it is erased first and drawn again below them.
        if (state.drawingKept)
            erase();

        if (entry.to == To::out)
        {
            out += entry.text;
            continue;
        }

        // stdout and stderr are often the same terminal: what stdout has so far comes first.
        if (! out.empty())
            state.outputs.out (std::exchange (out, {}));

        if (entry.to == To::err)
            state.outputs.err (entry.text);
        else if (state.outputs.diagnostics)
            state.outputs.diagnostics (entry.text);
    }

    if (managed && (drawingChanged || ! state.drawingKept))
        draw();

    if (! out.empty())
        state.outputs.out (out);
}
