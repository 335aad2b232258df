// What qtx-updtool flash reports of a run's endings: each by its name, in the running count of a
// production line and in the totals under the summary.
#include "FlashReport.h"
#include "Written.h"

#include <gtest/gtest.h>

namespace
{
    FlashReport::Result endedAs (UpdateTransfer::Outcome outcome, const std::string& cause = {})
    {
        return { outcome, cause, true, std::chrono::seconds (3) };
    }
}

// Every ending keeps its own name: a stopped update is not counted as failed, a newer controller
// has its own count, and the table ends with the totals.
TEST (FlashReportCounts, EachEndingIsCountedByItsOwnName)
{
    FlashTesting::Written out, err;
    std::string diagnostics;
    Printer printer ({ out.writer(), err.writer(), [&diagnostics] (const std::string& line) { diagnostics += line + "\n"; } });
    FlashReport report (printer, FlashReport::Layout::watch, false, false, 101);

    const auto first = report.found ({ "/dev/hidraw0", "1-1", 100, "free", {} });
    const auto second = report.found ({ "/dev/hidraw1", "1-2", 100, "free", {} });
    const auto third = report.found ({ "/dev/hidraw2", "1-3", 105, "free", {} });
    report.outcome (first, endedAs (UpdateTransfer::Outcome::stopped, "data, section 1, chunk 1 of 2: quit requested"));
    report.outcome (second, endedAs (UpdateTransfer::Outcome::stopped, "data, section 1, chunk 2 of 2: quit requested"));
    report.leftForItsFirmware (third, FlashReport::Ending::newer, 105, "its firmware 1.05 is newer than the update file's 1.01");
    report.summary (1);
    ASSERT_TRUE (printer.flush());

    const auto shown = out.text();
    EXPECT_NE (shown.find ("/dev/hidraw1 (USB port 1-2): stopped, firmware 1.00 -> unknown in 0:03; data, section 1, chunk 2 of 2: quit requested"
                           "  (so far 0 complete, 0 up to date, 0 newer, 0 failed, 2 stopped, 0 not updated)"),
               std::string::npos)
        << shown;
    EXPECT_NE (shown.find ("/dev/hidraw2 (USB port 1-3): newer, firmware 1.05; its firmware 1.05 is newer than the update file's 1.01"
                           "  (so far 0 complete, 0 up to date, 1 newer, 0 failed, 2 stopped, 0 not updated)"),
               std::string::npos)
        << shown;
    EXPECT_NE (shown.find ("/dev/hidraw2  1-3       1.05    1.05     newer"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("\ntotal: 3 controllers, 0 complete, 0 up to date, 1 newer, 0 failed, 2 stopped, 0 not updated\n"), std::string::npos) << shown;

    const auto counted = report.counts();
    EXPECT_EQ (counted.stopped, 2);
    EXPECT_EQ (counted.failed, 0);
    EXPECT_EQ (counted.newer, 1);
}
