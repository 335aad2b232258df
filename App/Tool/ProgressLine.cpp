/*
 * Turns a TransferProgress into text: a full line with sizes, rate and time left, a plain line, or
 * a short one labelled with a node. All three take their percentage from the same clamped and
 * rounded fraction, so they agree for the same progress. Nothing is kept between calls; the caller
 * supplies the elapsed seconds.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
    std::string size (std::uint64_t bytes)
    {
        char text[32];

        // The cast loses nothing, as the value is below 1024 here; 1536 gives "1.5 KiB".
        if (bytes < 1024)
            std::snprintf (text, sizeof (text), "%u B", (unsigned int) bytes);
        else if (bytes < 1024 * 1024)
            std::snprintf (text, sizeof (text), "%.1f KiB", (double) bytes / 1024.0);
        else
            std::snprintf (text, sizeof (text), "%.1f MiB", (double) bytes / (1024.0 * 1024.0));

        return text;
    }
}

namespace ProgressLine
{
namespace
{
    // "[##########..............]  42 %"
    std::string barAndPercent (const TransferProgress& progress)
    {
        constexpr int width = 24;
        // Whole-number division rounds down: 42 gives 10 marks, 99 gives 23, and only 100 fills
        // all 24. The clamp in percent() keeps the count of dots from going negative.
        const int filled = percent (progress) * width / 100;
        char number[16];
        std::snprintf (number, sizeof (number), " %3d %%", percent (progress));
        return "[" + std::string ((std::size_t) filled, '#') + std::string ((std::size_t) (width - filled), '.') + "]" + number;
    }
}

int percent (const TransferProgress& progress)
{
    // Rounds to the nearest, so 0.996 already shows as 100.
    return (int) std::lround (std::clamp (progress.fraction, 0.0, 1.0) * 100.0);
}

std::string bar (const TransferProgress& progress, double seconds)
{
    std::string line = barAndPercent (progress) + "  " + size (progress.bytesSent) + " of " + size (progress.bytesTotal);

    // The rate only once there is something to go by. The time left goes by the controller's own
    // percentage, which counts its writing of the flash as well as the bytes; once every byte has
    // gone, the controller is finishing, for as long as it takes.
    if (seconds > 0.0 && progress.bytesSent > 0)
    {
        char timing[48];
        std::snprintf (timing, sizeof (timing), "  %s/s", size ((std::uint64_t) ((double) progress.bytesSent / seconds)).c_str());
        line += timing;

        const double done = std::clamp (progress.fraction, 0.0, 1.0);

        if (progress.finishing)
            line += "  finishing";
        else if (done > 0.0)
        {
            // Assumes the rest goes at the average pace so far: 30 seconds at 0.25 leave 90, shown
            // as "1:30 left".
            const auto left = (long) std::ceil (seconds * (1.0 - done) / done);
            std::snprintf (timing, sizeof (timing), "  %ld:%02ld left", left / 60, left % 60);
            line += timing;
        }
    }

    return line;
}

std::string plain (const TransferProgress& progress)
{
    return "progress: " + std::to_string (percent (progress)) + " % (" + std::to_string (progress.bytesSent) + " of "
           + std::to_string (progress.bytesTotal) + " bytes)";
}

std::string labelled (const std::string& node, const TransferProgress& progress)
{
    return node + "  " + barAndPercent (progress);
}
}
