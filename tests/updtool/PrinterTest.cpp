// The writer of qtx-updtool's output against an output that holds its writes as a paused terminal
// does: nothing given waits for it, nothing but progress is lost, and what comes is in order.
#include "Printer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace
{
    // An output that takes everything but holds its first write until it is let go.
    class PausedOutput
    {
    public:
        Printer::Writer writer()
        {
            return [this] (const std::string& text)
            {
                std::unique_lock guard (lock);
                written += text;
                ++writes;
                changed.notify_all();
                changed.wait (guard, [this] { return ! paused; });
            };
        }

        void waitForFirstWrite()
        {
            std::unique_lock guard (lock);
            changed.wait (guard, [this] { return writes > 0; });
        }

        void resume()
        {
            const std::scoped_lock guard (lock);
            paused = false;
            changed.notify_all();
        }

        std::string text()
        {
            const std::scoped_lock guard (lock);
            return written;
        }

    private:
        std::mutex lock;
        std::condition_variable changed;
        bool paused = true;
        int writes = 0;
        std::string written;
    };
}

TEST (Printer, WhileTheOutputPausesProgressIsMergedAndEveryLineComesInOrder)
{
    PausedOutput out;
    Printer printer ({ out.writer(), [] (const std::string&) {}, {} });

    printer.toOut ("waiting\n");
    out.waitForFirstWrite();

    // The output holds; none of this waits for it.
    printer.toOut ("found A\n");
    printer.progress (0, "A 10 %\n");
    printer.toOut ("found B\n");
    printer.progress (1, "B 10 %\n");
    printer.progress (0, "A 20 %\n");
    printer.toOut ("A complete\n");

    out.resume();
    ASSERT_TRUE (printer.flush());
    EXPECT_EQ (out.text(), "waiting\nfound A\nfound B\nB 10 %\nA 20 %\nA complete\n");
}

TEST (Printer, LinesGoAboveTheProgressDrawnInPlaceWhichIsDrawnAgainBelowThem)
{
    std::string out;
    Printer printer ({ [&out] (const std::string& text) { out += text; }, [] (const std::string&) {}, {} });

    printer.draw ({ "A 10 %", "B 10 %" }, false);
    ASSERT_TRUE (printer.flush());
    printer.toOut ("A complete\n");
    ASSERT_TRUE (printer.flush());
    printer.keepDrawing();
    printer.toOut ("summary\n");
    ASSERT_TRUE (printer.flush());

    const std::string drawing = "\rA 10 %\x1b[K\n\rB 10 %\x1b[K\n";
    EXPECT_EQ (out, drawing + "\x1b[2A\r\x1b[J" + "A complete\n" + drawing + "summary\n");
}
