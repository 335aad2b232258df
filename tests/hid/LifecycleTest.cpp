// What repeated arrivals and removals leave behind.
#include "DeviceLinkTest.h"

#include <filesystem>

namespace
{
    // What each open descriptor of this process refers to, one per line.
    std::string openDescriptors()
    {
        std::string list;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        {
            std::error_code unreadable;
            list += entry.path().filename().string() + " " + std::filesystem::read_symlink (entry.path(), unreadable).string() + "\n";
        }

        return list;
    }

    size_t count (const std::string& list)
    {
        return (size_t) std::count (list.begin(), list.end(), '\n');
    }
}

TEST_F (DeviceLinkTest, AHundredUnplugsAndReplugsLeaveNoDescriptorOpen)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());

    // umockdev accepts the connection behind an opened node on its own thread, some time after the
    // open; a report that has gone through shows that it has.
    const unsigned char report[64] { 0xF2 };
    ASSERT_TRUE (ctrl.setData (report, sizeof (report)));
    const auto before = openDescriptors();

    for (int cycle = 1; cycle <= 100; ++cycle)
    {
        controller.unplug();
        ASSERT_TRUE (waitFor (Event::removal, cycle));
        controller.plug();
        ASSERT_TRUE (waitFor (Event::matching, cycle));
    }

    EXPECT_EQ (ctrl.getState(), HID_STATE_PRESENT);

    // umockdev's thread accepts and closes its ends of the nodes' connections in its own time.
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return count (openDescriptors()) == count (before); }))
        << "before:\n" << before << "after:\n" << openDescriptors();
}
