// Finding, holding and losing the controller.
#include "DeviceLinkTest.h"
#include "OrdinaryFileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace
{
    bool allZero (const std::array<unsigned char, 256>& data)
    {
        return std::all_of (data.begin(), data.end(), [] (unsigned char byte) { return byte == 0; });
    }

    struct VersionCase
    {
        int release;
        int version;
    };

    std::string describe (const VersionCase& c)
    {
        char name[32];
        std::snprintf (name, sizeof (name), "Release%04XIs%d", c.release, c.version);
        return name;
    }

    void PrintTo (const VersionCase& c, std::ostream* out) { *out << describe (c); }

    class ControllerVersion : public DeviceLinkTest, public ::testing::WithParamInterface<VersionCase>
    {
    };

    // Each hexadecimal digit of the release number is read as a decimal digit.
    INSTANTIATE_TEST_SUITE_P (ReleaseNumbers, ControllerVersion,
                              ::testing::Values (VersionCase { 0x0102, 102 }, VersionCase { 0x0123, 123 },
                                                 VersionCase { 0x1234, 1234 }, VersionCase { 0x00A0, 100 },
                                                 VersionCase { 0x9999, 9999 }),
                              [] (const auto& info) { return describe (info.param); });
}

TEST_P (ControllerVersion, ComesFromTheReleaseNumberOfAControllerPresentAtStart)
{
    addController (qtx44 (GetParam().release)).plug();

    ASSERT_TRUE (start());
    EXPECT_EQ (ctrl.getState(), HID_STATE_PRESENT);
    EXPECT_EQ (ctrl.getVersion(), GetParam().version);
    EXPECT_EQ (ctrl.getLength(), 0);
    EXPECT_TRUE (handler.events().empty()) << "a controller found at start is not announced";
}

TEST_P (ControllerVersion, ComesFromTheReleaseNumberOfAControllerThatArrives)
{
    ASSERT_TRUE (start());
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_EQ (ctrl.getVersion(), 0);

    addController (qtx44 (GetParam().release)).plug();

    ASSERT_TRUE (waitFor (Event::matching));
    const auto& seen = handler.last (Event::matching);
    EXPECT_EQ (seen.state, HID_STATE_PRESENT);
    EXPECT_EQ (seen.version, GetParam().version);
    EXPECT_EQ (seen.length, 0);
    EXPECT_TRUE (allZero (seen.data));
}

namespace
{
    class Removal : public DeviceLinkTest, public ::testing::WithParamInterface<EmulatedController::Unplug>
    {
    };

    std::string describe (EmulatedController::Unplug how)
    {
        switch (how)
        {
            case EmulatedController::Unplug::everywhere: return "NodeAndUevent";
            case EmulatedController::Unplug::udevOnly: return "UeventOnly";
            case EmulatedController::Unplug::nodeEio: return "NodeEio";
            case EmulatedController::Unplug::nodeEnodev: return "NodeEnodev";
        }

        return "Unknown";
    }
}

void PrintTo (EmulatedController::Unplug how, std::ostream* out)
{
    *out << describe (how);
}

namespace
{
    INSTANTIATE_TEST_SUITE_P (HowItIsNoticed, Removal,
                              ::testing::Values (EmulatedController::Unplug::everywhere, EmulatedController::Unplug::udevOnly,
                                                 EmulatedController::Unplug::nodeEio, EmulatedController::Unplug::nodeEnodev),
                              [] (const auto& info) { return describe (info.param); });
}

TEST_P (Removal, IsReportedOnceWithTheCopiesClearedAndTheNodeClosed)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());
    controller.sendInputReport (Report (64, 0x5A));
    ASSERT_TRUE (waitFor (Event::input));

    controller.unplug (GetParam());

    ASSERT_TRUE (waitFor (Event::removal));
    EXPECT_EQ (controller.programHandles(), 0) << "the node is closed before the removal is passed on";
    const auto& seen = handler.last (Event::removal);
    EXPECT_EQ (seen.state, HID_STATE_ABSENT);
    EXPECT_EQ (seen.version, 0);
    EXPECT_EQ (seen.length, 0);
    EXPECT_TRUE (allZero (seen.data));

    // Whichever of the node and udev told first, the other adds nothing.
    ASSERT_TRUE (MessageLoop::settle());
    EXPECT_EQ (handler.count (Event::removal), 1);

    const unsigned char report[64] { 0xF0 };
    EXPECT_FALSE (ctrl.setData (report, sizeof (report)));
    EXPECT_TRUE (controller.writtenReports().empty());
}

namespace
{
    struct RefusalCase
    {
        const char* name;
        int deviceType;
        UsbIdentity identity;
    };

    std::string describe (const RefusalCase& c) { return c.name; }
    void PrintTo (const RefusalCase& c, std::ostream* out) { *out << describe (c); }

    class Refusal : public DeviceLinkTest, public ::testing::WithParamInterface<RefusalCase>
    {
    };

    const UsbIdentity qtx44Identity { HidVendorId, HidDeviceType[1], 0x0102 };

    INSTANTIATE_TEST_SUITE_P (
        Devices, Refusal,
        ::testing::Values (
            RefusalCase { "OtherVendor", 1, { HidVendorId ^ 0x8000, HidDeviceType[1], 0x0102 } },
            RefusalCase { "OtherProduct", 1, { HidVendorId, HidDeviceType[1] ^ 0x8000, 0x0102 } },
            RefusalCase { "ProductZero", 1, { HidVendorId, HidDeviceType[0], 0x0102 } },
            // With an invalid update file no device is taken, not even one with the table's product 0.
            RefusalCase { "Qtx44WithInvalidUpdateFile", 0, qtx44Identity },
            RefusalCase { "ProductZeroWithInvalidUpdateFile", 0, { HidVendorId, HidDeviceType[0], 0x0102 } },
            RefusalCase { "Qtx44WithUnknownDeviceType", 2, qtx44Identity },
            RefusalCase { "Qtx44WithNegativeDeviceType", -1, qtx44Identity }),
        [] (const auto& info) { return describe (info.param); });
}

TEST_P (Refusal, TheDeviceIsTakenNeitherAtStartNorOnArrival)
{
    auto& present = addController (GetParam().identity);
    present.plug();

    ASSERT_TRUE (start (GetParam().deviceType));
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_EQ (ctrl.getVersion(), 0);

    auto& arriving = addController (GetParam().identity);
    arriving.plug();

    ASSERT_TRUE (MessageLoop::settle());
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_TRUE (handler.events().empty());
    EXPECT_EQ (present.programHandles(), 0);
    EXPECT_EQ (arriving.programHandles(), 0);
}

TEST_F (DeviceLinkTest, OfTwoControllersAtStartTheFirstByLocationIsHeldAndTheOtherIsOnlyTakenWhenItArrivesAnew)
{
    // Plugged in first, the controller at port 1-10 has the lower hidraw minor; by its place on the
    // bus it comes after the one at port 1-2.
    auto& farther = addController (qtx44 (0x0110), "1-10");
    farther.plug();
    auto& nearer = addController (qtx44 (0x0102), "1-2");
    nearer.plug();

    ASSERT_TRUE (start());
    EXPECT_EQ (ctrl.getVersion(), 102);
    EXPECT_EQ (farther.programHandles(), 0);

    // One more while a controller is held: ignored.
    auto& third = addController (qtx44 (0x0130), "1-3");
    third.plug();
    ASSERT_TRUE (MessageLoop::settle());
    EXPECT_TRUE (handler.events().empty());
    EXPECT_EQ (ctrl.getVersion(), 102);
    EXPECT_EQ (third.programHandles(), 0);

    // The held one leaves: the two present all along are not taken in its place.
    nearer.unplug();
    ASSERT_TRUE (waitFor (Event::removal));
    ASSERT_TRUE (MessageLoop::settle());
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_EQ (handler.count (Event::matching), 0);

    // A device that is not held can leave unnoticed, and is taken when it arrives again.
    farther.unplug();
    ASSERT_TRUE (MessageLoop::settle());
    EXPECT_EQ (handler.count (Event::removal), 1);

    farther.plug();
    ASSERT_TRUE (waitFor (Event::matching));
    EXPECT_EQ (handler.last (Event::matching).version, 110);
    EXPECT_EQ (farther.programHandles(), 1);
}

TEST_F (DeviceLinkTest, AControllerWhoseNodeCannotBeOpenedIsNamedButNotTaken)
{
    const OrdinaryFileAccess asDesktopUser;
    auto& first = addController();
    first.plug (Access::denied);

    ASSERT_TRUE (start());
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_EQ (ctrl.getDenied().error, EACCES);
    EXPECT_EQ (ctrl.getDenied().node, "/dev/hidraw0");

    // It leaves: announced, and nothing is denied any more.
    first.unplug();
    ASSERT_TRUE (waitFor (Event::denied));
    EXPECT_EQ (ctrl.getDenied().error, 0);

    // Another one arrives: announced as denied, never as found, and named from then on.
    addController().plug (Access::denied);
    ASSERT_TRUE (waitFor (Event::denied, 2));
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_EQ (ctrl.getDenied().node, "/dev/hidraw1");

    // With access granted, as the udev rule does, the next arrival is taken and the denied one is
    // no longer what the screen talks about.
    addController (qtx44 (0x0105)).plug();
    ASSERT_TRUE (waitFor (Event::matching));
    EXPECT_EQ (ctrl.getVersion(), 105);
    EXPECT_EQ (ctrl.getDenied().error, 0);
    EXPECT_EQ (handler.count (Event::removal), 0);
    EXPECT_EQ (handler.count (Event::denied), 2);
}

TEST_F (DeviceLinkTest, OnlyOneDeviceLinkThatTakesAnyControllerIsActiveInTheProcess)
{
    addController().plug();
    ASSERT_TRUE (start());

    HidCtrl second { hidraw };
    RecordingHandler secondHandler { second };
    EXPECT_FALSE (second.initialize (&secondHandler, 1));
    EXPECT_EQ (second.getState(), HID_STATE_ABSENT);
    const unsigned char report[64] { 0xF0 };
    EXPECT_FALSE (second.setData (report, sizeof (report)));
    EXPECT_EQ (ctrl.getState(), HID_STATE_PRESENT) << "the refused start leaves the active link alone";

    ctrl.finalize();
    EXPECT_TRUE (second.initialize (&secondHandler, 1));
    EXPECT_EQ (second.getState(), HID_STATE_PRESENT);
}

// Links pinned to one controller each run beside the one that takes any: each holds its own, and one
// pinned to a controller that another link holds is told it is in use, then takes it once it is let go.
TEST_F (DeviceLinkTest, LinksPinnedToOneControllerRunBesideTheOthersAndHonourTheirClaims)
{
    addController (qtx44 (0x0101)).plug();
    addController (qtx44 (0x0102)).plug();
    ASSERT_TRUE (start());
    EXPECT_EQ (ctrl.getHeld().node, "/dev/hidraw0");
    EXPECT_EQ (ctrl.getHeld().usbPort, "1-1");
    EXPECT_EQ (ctrl.getHeld().controllersPresent, 2);

    auto pinnedTo = [] (const char* node) { return [node] { return std::make_unique<ControllerChoice> (openHidBus, node); }; };

    HidCtrl second { pinnedTo ("/dev/hidraw1") };
    RecordingHandler secondHandler { second };
    ASSERT_TRUE (second.initialize (&secondHandler, 1));
    EXPECT_EQ (second.getVersion(), 102);

    HidCtrl third { pinnedTo ("/dev/hidraw0") };
    RecordingHandler thirdHandler { third };
    ASSERT_TRUE (third.initialize (&thirdHandler, 1));
    EXPECT_EQ (third.getState(), HID_STATE_ABSENT);
    EXPECT_TRUE (third.getDenied().inUse());
    EXPECT_EQ (third.getDenied().node, "/dev/hidraw0");

    ctrl.finalize();
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return thirdHandler.count (Event::matching) == 1; }));
    EXPECT_EQ (third.getVersion(), 101);
    EXPECT_EQ (third.getDenied().error, 0);
    EXPECT_EQ (second.getState(), HID_STATE_PRESENT) << "the other pinned link keeps its controller";
}

TEST_F (DeviceLinkTest, AfterFinalizeNothingIsReportedOrSentAndFinalizeMayBeRepeated)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());

    ctrl.finalize();
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_EQ (controller.programHandles(), 0);

    controller.sendInputReport (Report (64, 0x11));
    controller.unplug();
    addController().plug();
    ASSERT_TRUE (MessageLoop::settle());
    EXPECT_TRUE (handler.events().empty());

    const unsigned char report[64] { 0xF0 };
    EXPECT_FALSE (ctrl.setData (report, sizeof (report)));
    EXPECT_TRUE (controller.writtenReports().empty());

    ctrl.finalize();
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
}

// A controller listed while udev still sets it up (its node not yet opened to this user) is neither
// taken nor named as one that may not be opened; once udev has finished with it, it is taken.
TEST_F (DeviceLinkTest, AControllerThatUdevStillSetsUpIsTakenOnceUdevHasFinished)
{
    const OrdinaryFileAccess asDesktopUser;
    auto& late = addController();
    late.plug (Access::denied, EmulatedController::SetUp::late);

    ASSERT_TRUE (start());
    ASSERT_TRUE (MessageLoop::settle());
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_EQ (ctrl.getDenied().error, 0) << "nothing to tell of yet";
    ASSERT_EQ (ctrl.getRefused().size(), 1u);
    EXPECT_TRUE (ctrl.getRefused().front().settingUp());
    EXPECT_TRUE (handler.events().empty());

    late.finishSetUp();
    ASSERT_TRUE (waitFor (Event::matching));
    EXPECT_EQ (late.programHandles(), 1);
    EXPECT_TRUE (ctrl.getRefused().empty());
}
