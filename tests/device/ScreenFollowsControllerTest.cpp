// The screens after the language screen follow the controller: found, lost, found again; and the
// error and final screens stay whatever it does.
#include "DeviceScreenTest.h"
#include "HidrawNode.h"
#include "OrdinaryFileAccess.h"

#include <unistd.h>

TEST_F (DeviceScreenTest, ControllerPresentAtStartLeadsToReadyWithItsVersion)
{
    useUpdateFile (UpdateFileNextToProgram::valid ("103"));
    addController (qtx44 (0x0102)).plug();
    start();

    ASSERT_EQ (component->getUpdateFileValid(), 1);
    pressOk();

    EXPECT_EQ (component->getSequence(), SEQ_READY);
    EXPECT_EQ (component->getCurrentVersion(), 102);
    EXPECT_TRUE (screenText().contains ("Current Version: Ver. 1.02")) << screenText();
    EXPECT_TRUE (screenText().contains ("Update Version: Ver. 1.03")) << screenText();
}

TEST_F (DeviceScreenTest, ScreenFollowsPlugAndUnplugAfterOk)
{
    useUpdateFile (UpdateFileNextToProgram::valid());
    auto& controller = addController (qtx44 (0x0100));
    start();

    pressOk();
    EXPECT_EQ (component->getSequence(), SEQ_NOT_CONNECTED);
    EXPECT_EQ (component->getCurrentVersion(), -1);

    controller.plug();
    ASSERT_TRUE (waitForScreen (SEQ_READY));
    EXPECT_EQ (component->getCurrentVersion(), 100);

    controller.unplug();
    ASSERT_TRUE (waitForScreen (SEQ_NOT_CONNECTED));
    EXPECT_EQ (component->getCurrentVersion(), -1);
    EXPECT_TRUE (said ("the controller at /dev/hidraw0 (USB port 1-1) has gone")) << diagnosticText();

    controller.plug();
    ASSERT_TRUE (waitForScreen (SEQ_READY));
}

namespace
{
    struct LanguageScreenCase
    {
        bool presentAtStart;
        bool presentAtOk;
        int expected;
    };

    class EventsOnTheLanguageScreen : public DeviceScreenTest, public testing::WithParamInterface<LanguageScreenCase> {};
}

TEST_P (EventsOnTheLanguageScreen, ChangeNothingUntilOkDecides)
{
    const auto& c = GetParam();
    useUpdateFile (UpdateFileNextToProgram::valid());
    auto& controller = addController();
    if (c.presentAtStart)
        controller.plug();
    start();

    if (c.presentAtOk)
        controller.plug();
    else
        controller.unplug();
    settle();

    EXPECT_EQ (component->getSequence(), SEQ_SELECT_LANGUAGE);
    EXPECT_TRUE (component->getLangBox().isVisible());

    pressOk();
    EXPECT_EQ (component->getSequence(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (PresenceAtOk, EventsOnTheLanguageScreen,
                          testing::Values (LanguageScreenCase { false, true, SEQ_READY },
                                           LanguageScreenCase { true, false, SEQ_NOT_CONNECTED }));

TEST_F (DeviceScreenTest, WithAnInvalidFileTheControllerIsNeverTakenAndTheErrorStays)
{
    auto damaged = UpdateFileNextToProgram::valid();
    damaged[80] ^= 0xFF;   // a payload byte of section 1: its CRC no longer matches
    useUpdateFile (damaged);
    auto& controller = addController();
    controller.plug();
    start();

    ASSERT_EQ (component->getUpdateFileValid(), 0);
    pressOk();
    EXPECT_EQ (controller.programHandles(), 0);
    EXPECT_EQ (component->getCurrentVersion(), -1);
    EXPECT_EQ (component->getCancelButton().getButtonText(), "OK");
    EXPECT_TRUE (screenText().startsWith ("There is an error in the update file.")) << screenText();

    controller.unplug();
    settle();
    controller.plug();
    settle();
    EXPECT_EQ (controller.programHandles(), 0);
    EXPECT_TRUE (screenText().startsWith ("There is an error in the update file.")) << screenText();
    EXPECT_FALSE (component->getOkButton().isVisible());
}

TEST_F (DeviceScreenTest, FinalScreensStayWhateverTheControllerDoes)
{
    useUpdateFile (UpdateFileNextToProgram::valid());
    auto& controller = addController();
    controller.plug();
    start();
    pressOk();
    ASSERT_EQ (component->getSequence(), SEQ_READY);

    for (int final : { SEQ_COMPLETE, SEQ_FAILED })
    {
        MainComponentProbe::show (*component, final, 1, 102, 101);
        controller.unplug();
        settle();
        EXPECT_EQ (component->getSequence(), final);
        controller.plug();
        settle();
        EXPECT_EQ (component->getSequence(), final);
    }
}

// A controller that is there but may not be opened is not "not recognized": the screen says so and
// names the fix in every language, within its box, and the diagnostics name the node and why.
TEST_F (DeviceScreenTest, AControllerThatMayNotBeOpenedIsNamedWithItsRemedy)
{
    const OrdinaryFileAccess asDesktopUser;
    useUpdateFile (UpdateFileNextToProgram::valid());
    auto& denied = addController();
    denied.plug (EmulatedController::Access::denied);
    start();
    pressOk();

    ASSERT_EQ (component->getSequence(), SEQ_NOT_CONNECTED);
    EXPECT_TRUE (screenText().startsWith ("Your QTX-44 is connected, but this program may not use it.")) << screenText();
    EXPECT_TRUE (screenText().contains ("70-qtx44.rules")) << screenText();
    EXPECT_TRUE (said ("the controller at /dev/hidraw0 (USB port 1-1) may not be opened: Permission denied (errno 13)")) << diagnosticText();

    // The text stays right of the warning icon, within the window's 20-pixel margin and above the
    // buttons (a hundredth of a pixel allows for rounding).
    const auto buttonsTop = (float) component->getCancelButton().getY() + 0.01f;
    const auto rightMargin = (float) component->getWidth() - 20.0f + 0.01f;
    for (unsigned int language = 0; language < 12; ++language)
    {
        TxtLoader::getInstance()->setLocale (language);
        component->updateCtrl();
        EXPECT_GT (component->getTextLayout().getNumGlyphs(), 40) << "language " << language;

        for (const auto& glyph : component->getTextLayout())
        {
            if (glyph.isWhitespace())
                continue;
            const auto bounds = glyph.getBounds();
            EXPECT_GE (bounds.getX(), 104.0f) << "language " << language;
            EXPECT_LE (bounds.getRight(), rightMargin) << "language " << language;
            EXPECT_LE (bounds.getBottom(), buttonsTop) << "language " << language;
        }
    }

    // It leaves: the usual steps return. One that may be opened arrives: ready.
    TxtLoader::getInstance()->setLocale (0);
    denied.unplug();
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return screenText().startsWith ("Your QTX-44 is not recognized."); })) << screenText();
    addController().plug();
    ASSERT_TRUE (waitForScreen (SEQ_READY));
}

// Another updater holds the controller: the screen says so in its own words and the diagnostics name
// the node; once the other lets go, this window takes the controller by itself.
TEST_F (DeviceScreenTest, AControllerInUseByAnotherUpdaterIsShownSoAndTakenOnceFree)
{
    useUpdateFile (UpdateFileNextToProgram::valid());
    addController().plug();
    int error = 0;
    const int otherUpdater = HidrawNode::claim ("/dev/hidraw0", error);
    ASSERT_GE (otherUpdater, 0) << "errno " << error;

    start();
    pressOk();

    ASSERT_EQ (component->getSequence(), SEQ_NOT_CONNECTED);
    EXPECT_TRUE (screenText().startsWith ("Another program is updating your QTX-44.")) << screenText();
    EXPECT_TRUE (said ("the controller at /dev/hidraw0 (USB port 1-1) is in use")) << diagnosticText();

    close (otherUpdater);
    ASSERT_TRUE (waitForScreen (SEQ_READY));
}

// Of several controllers the first free one is taken, and the diagnostics say which.
TEST_F (DeviceScreenTest, OfSeveralControllersTheFirstFreeOneIsTakenAndNamed)
{
    useUpdateFile (UpdateFileNextToProgram::valid());
    addController (qtx44 (0x0101)).plug();
    addController (qtx44 (0x0102)).plug();
    addController (qtx44 (0x0103)).plug();
    int error = 0;
    const int otherUpdater = HidrawNode::claim ("/dev/hidraw0", error);
    ASSERT_GE (otherUpdater, 0) << "errno " << error;

    start();
    pressOk();
    close (otherUpdater);

    EXPECT_EQ (component->getSequence(), SEQ_READY);
    EXPECT_EQ (component->getCurrentVersion(), 102);
    EXPECT_TRUE (said ("3 controllers are connected; using the one at /dev/hidraw1 (USB port 1-2)")) << diagnosticText();
}

namespace
{
    enum class Freed
    {
        byTheOtherUpdater,   // it lets go of the first
        byAUdevRule          // the second's node is opened to this user, as a rule installed and applied does
    };

    class FirstFreed : public DeviceScreenTest, public testing::WithParamInterface<Freed> {};

    std::string describe (Freed freed) { return freed == Freed::byTheOtherUpdater ? "ByTheOtherUpdater" : "ByAUdevRule"; }
    [[maybe_unused]] void PrintTo (Freed freed, std::ostream* out) { *out << describe (freed); }
}

// Of two controllers that may not be used, each for its own reason, the window takes whichever
// becomes free first, and names the first in use meanwhile.
TEST_P (FirstFreed, TheWindowTakesWhicheverControllerBecomesFreeFirst)
{
    const OrdinaryFileAccess asDesktopUser;
    useUpdateFile (UpdateFileNextToProgram::valid());
    addController (qtx44 (0x0101)).plug();
    auto& denied = addController (qtx44 (0x0102));
    denied.plug (EmulatedController::Access::denied);
    int error = 0;
    int otherUpdater = HidrawNode::claim ("/dev/hidraw0", error);
    ASSERT_GE (otherUpdater, 0) << "errno " << error;

    start();
    pressOk();
    ASSERT_EQ (component->getSequence(), SEQ_NOT_CONNECTED);
    EXPECT_TRUE (screenText().startsWith ("Another program is updating your QTX-44.")) << screenText();

    if (GetParam() == Freed::byTheOtherUpdater)
        close (std::exchange (otherUpdater, -1));
    else
        denied.changeAccess (EmulatedController::Access::granted);

    ASSERT_TRUE (waitForScreen (SEQ_READY)) << screenText();
    EXPECT_EQ (component->getCurrentVersion(), GetParam() == Freed::byTheOtherUpdater ? 101 : 102);

    if (otherUpdater >= 0)
        close (otherUpdater);
}

INSTANTIATE_TEST_SUITE_P (Causes, FirstFreed, testing::Values (Freed::byTheOtherUpdater, Freed::byAUdevRule),
                          [] (const auto& info) { return describe (info.param); });
