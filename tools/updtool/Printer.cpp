#include "Printer.h"

#include <utility>

namespace
{
    // The terminal's cursor up `lines` lines and to their start, and everything below it erased.
    std::string eraseDrawing (std::size_t lines, bool oneLine)
    {
        return (oneLine || lines == 0 ? std::string() : "\x1b[" + std::to_string (lines) + "A") + "\r\x1b[J";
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
        shared->progress[key] = std::move (text);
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
    {
        const std::scoped_lock guard (shared->lock);
        shared->keepDrawing = true;
    }

    shared->changed.notify_all();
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
        shared->lines.push_back ({ to, std::move (text) });
    }

    shared->changed.notify_all();
}

bool Printer::idle (const Shared& state)
{
    return ! state.writing && state.lines.empty() && state.progress.empty() && ! state.drawingChanged && ! state.keepDrawing;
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
        // the next round, and progress given meanwhile replaces what is taken here no more.
        auto lines = std::exchange (state.lines, {});
        auto progress = std::exchange (state.progress, {});
        const bool redraw = std::exchange (state.drawingChanged, false) || (state.drawn && ! lines.empty());
        const auto drawing = state.drawing;
        const bool oneLine = state.oneLine;
        const bool keep = std::exchange (state.keepDrawing, false);
        state.writing = true;
        guard.unlock();

        std::string out;

        // Lines go above the drawing: it is erased first and drawn again below them.
        if (state.drawn && (! lines.empty() || redraw))
            out += eraseDrawing (state.drawnLines, oneLine);

        for (auto& [key, text] : progress)
            out += text;

        for (const auto& line : lines)
        {
            if (line.to == To::out)
            {
                out += line.text;
                continue;
            }

            // stdout and stderr are often the same terminal: what stdout has so far comes first.
            if (! out.empty())
                state.outputs.out (std::exchange (out, {}));

            if (line.to == To::err)
                state.outputs.err (line.text);
            else if (state.outputs.diagnostics)
                state.outputs.diagnostics (line.text);
        }

        if (redraw)
        {
            for (const auto& text : drawing)
                out += "\r" + text + "\x1b[K" + (oneLine ? "" : "\n");

            state.drawn = ! drawing.empty();
            state.drawnLines = drawing.size();
        }

        if (keep)
        {
            out += state.drawn && oneLine ? "\n" : "";
            state.drawn = false;
            state.drawnLines = 0;
        }

        if (! out.empty())
            state.outputs.out (out);

        guard.lock();
        state.writing = false;
        state.changed.notify_all();
    }
}
