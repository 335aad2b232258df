// qtx-updtool flash as an operator of a production line relies on it: the versions decide what is
// sent, once per plug whoever else updates a controller, a hang-up ends a watch after its update,
// a controller that goes before anything is sent is not a failure, and a stop after the last byte
// lets the controller finish.
#include "FlashFixture.h"

#include <csignal>

using namespace Faults;
using namespace FlashTesting;

namespace
{
    // The standard file carries 1.01.
    constexpr int older = 0x0100, same = 0x0101, newer = 0x0105;

    struct VersionCase
    {
        const char* name;
        std::vector<std::string> arguments;
        int release;                 // the controller's
        const char* expectedOutcome;
        int expectedStatus;
    };

    void PrintTo (const VersionCase& c, std::ostream* out) { *out << c.name; }

    const VersionCase versionCases[] = {
        { "older_is_updated", {}, older, "complete", Flash::complete },
        { "same_is_up_to_date", {}, same, "up to date", Flash::complete },
        { "newer_is_left_alone", {}, newer, "newer", Flash::newerFirmware },
        { "device_same_is_up_to_date", { "--device", "hidraw0" }, same, "up to date", Flash::complete },
        { "device_reflash_installs_it_again", { "--device", "hidraw0", "--reflash" }, same, "complete", Flash::complete },
        { "reflash_does_not_downgrade", { "--reflash" }, newer, "newer", Flash::newerFirmware },
        { "downgrade_installs_the_older_one", { "--downgrade" }, newer, "complete", Flash::complete },
        { "downgrade_does_not_reflash", { "--downgrade" }, same, "up to date", Flash::complete },
        { "all_same_is_up_to_date", { "--all" }, same, "up to date", Flash::complete },
        { "all_newer_is_left_alone", { "--all" }, newer, "newer", Flash::newerFirmware },
        { "all_downgrade", { "--all", "--downgrade" }, newer, "complete", Flash::complete },
        { "watch_newer_is_left_alone", { "--all", "--watch" }, newer, "newer", Flash::newerFirmware },
        { "watch_reflash", { "--all", "--watch", "--reflash" }, same, "complete", Flash::complete },
    };
}

class FlashVersions : public FlashTest, public testing::WithParamInterface<VersionCase> {};

// In every form of the command the versions decide: the controller gets the file only when it
// carries older firmware, or when the operator asks for it; one left alone is sent nothing.
TEST_P (FlashVersions, DecideWhatIsSent)
{
    const auto& c = GetParam();
    controllerRelease = c.release;
    plugIn (standardFile());
    auto arguments = c.arguments;
    arguments.push_back ("--json");
    const bool watching = std::find (arguments.begin(), arguments.end(), "--watch") != arguments.end();

    EndByHand operatorAtTheLine;
    const int status = flash (quick, arguments, [&]
    {
        if (watching)
            operatorAtTheLine.when (outText().find ("\"outcome\"") != std::string::npos);
    });

    juce::var outcome, summary;
    for (const auto& object : jsonLines (outText()))
    {
        if (text (object["event"]) == "outcome")
            outcome = object;
        if (text (object["event"]) == "summary")
            summary = object;
    }

    EXPECT_EQ (text (outcome["outcome"]), c.expectedOutcome) << outText() << errText();
    EXPECT_EQ (status, c.expectedStatus) << errText();
    EXPECT_EQ ((int) summary["exit"], c.expectedStatus);
    const bool updated = std::string (c.expectedOutcome) == "complete";
    EXPECT_EQ (stream(), updated ? standardStream : Stream {}) << "a controller left alone was sent something";
    if (! updated)
    {
        EXPECT_NE (text (outcome["cause"]).find (c.release == newer ? "--downgrade" : "--reflash"), std::string::npos) << outText();
    }
}

INSTANTIATE_TEST_SUITE_P (EveryForm, FlashVersions, testing::ValuesIn (versionCases),
                          [] (const testing::TestParamInfo<VersionCase>& info) { return std::string (info.param.name); });

// A production line meets a unit of a newer batch beside an old one: the old one is updated, the
// newer one is left alone, and both the line and the exit status say so.
TEST_F (FlashTest, AWatchLeavesANewerControllerAloneBesideAnOlderOne)
{
    plugInBench (2, false);
    benchDevices[0]->setRelease (newer);
    benchDevices[1]->setRelease (0x0099);
    for (auto* device : benchDevices)
        device->plug();

    EndByHand operatorAtTheLine;
    const int status = flash (quick, { "--all", "--watch" }, [&] { operatorAtTheLine.when (wrote ("/dev/hidraw1 (USB port 1-2): complete")); });

    EXPECT_TRUE (operatorAtTheLine.endedDone()) << outText();
    EXPECT_EQ (status, Flash::newerFirmware) << errText();
    EXPECT_TRUE (bench[0]->commands().empty());
    EXPECT_EQ (streamOf (*bench[1]), standardStream);
    EXPECT_TRUE (wrote ("/dev/hidraw0 (USB port 1-1): newer, firmware 1.05; its firmware 1.05 is newer than the update file's 1.01")) << outText();
    EXPECT_TRUE (wrote ("total: 2 controllers, 1 complete, 0 up to date, 1 newer, 0 failed, 0 stopped, 0 not updated")) << outText();
}

namespace
{
    struct LetGoCase
    {
        const char* name;
        std::vector<std::string> arguments;
        bool otherUpdated;             // the other updater gave it the file's firmware
        const char* expectedOutcome;
    };

    void PrintTo (const LetGoCase& c, std::ostream* out) { *out << c.name; }

    const LetGoCase letGoCases[] = {
        { "watch_leaves_one_the_other_updated", { "--all", "--watch" }, true, "up to date" },
        { "wait_leaves_one_the_other_updated", { "--all", "--wait", "600" }, true, "up to date" },
        { "watch_updates_one_the_other_did_not", { "--all", "--watch" }, false, "complete" },
    };
}

class FlashLetGo : public FlashTest, public testing::WithParamInterface<LetGoCase> {};

// A controller that another updater held when it was seen is looked at again when it is let go
// of: one that the other gave the file's firmware meanwhile is sent nothing, whichever started first.
TEST_P (FlashLetGo, AControllerIsUpdatedOncePerPlugWhoeverUpdatesIt)
{
    const auto& c = GetParam();
    plugInBench (1);
    std::optional<OtherUpdater> other;
    other.emplace ("/dev/hidraw0");
    auto arguments = c.arguments;
    arguments.push_back ("--json");

    auto outcome = [this]
    {
        juce::var last;
        for (const auto& object : jsonLines (outText()))
            if (text (object["event"]) == "outcome")
                last = object;
        return last;
    };

    EndByHand operatorAtTheLine;
    const int status = flash (quick, arguments, [&]
    {
        if (other && outText().find ("in use") != std::string::npos)
        {
            if (c.otherUpdated)
                benchDevices[0]->reportRelease (same);
            other.reset();
        }

        operatorAtTheLine.when (! outcome().isVoid());
    });

    EXPECT_TRUE (operatorAtTheLine.endedDone()) << outText();
    EXPECT_EQ (text (outcome()["outcome"]), c.expectedOutcome) << outText();
    EXPECT_EQ (text (outcome()["firmware_before"]), c.otherUpdated ? "1.01" : "1.00") << outText();
    EXPECT_EQ (status, Flash::complete) << errText();
    EXPECT_EQ (streamOf (*bench[0]), c.otherUpdated ? Stream {} : standardStream);
}

INSTANTIATE_TEST_SUITE_P (OtherUpdater, FlashLetGo, testing::ValuesIn (letGoCases),
                          [] (const testing::TestParamInfo<LetGoCase>& info) { return std::string (info.param.name); });

// A hang-up during a watch's update: the update goes on to its end, the watch then ends with its
// summary, and a controller plugged in after the hang-up is not taken.
TEST_F (FlashTest, AHangUpEndsAWatchOnceItsUpdateHasEnded)
{
    plugInBench (2, false);
    bench[0]->setFault (everyAnswerLate (5ms));
    bool hungUp = false, pluggedAfter = false;
    EndByHand giveUp;

    const int status = flash (quick, { "--all", "--watch" }, [&]
    {
        if (! benchDevices[0]->isPlugged())
            benchDevices[0]->plug();
        if (! hungUp && countOf (bench[0]->commands(), CMD_HEADER) > 0)
        {
            hungUp = true;
            std::raise (SIGHUP);
        }
        if (! pluggedAfter && said ("hang-up: the update under way goes on to its end"))
        {
            pluggedAfter = true;
            benchDevices[1]->plug();
        }
        // Should the watch go on, the second controller gets its header: that ends the test.
        giveUp.when (countOf (bench[1]->commands(), CMD_HEADER) > 0);
    });

    EXPECT_TRUE (pluggedAfter) << diagnosticText();
    EXPECT_FALSE (giveUp.endedDone()) << "the watch took a controller after the hang-up";
    EXPECT_EQ (status, Flash::complete) << errText();
    EXPECT_EQ (streamOf (*bench[0]), standardStream);
    EXPECT_TRUE (bench[1]->commands().empty());
    EXPECT_TRUE (wrote ("total: 1 controller, 1 complete")) << outText();
}

// A controller that leaves before anything is sent to it has not failed: it is gone, and nothing
// said its update had started.
TEST_F (FlashTest, AControllerThatLeavesBeforeAnythingIsSentIsGone)
{
    plugIn (standardFile());
    TransferTimeouts patient = quick;
    patient.quietCheck = 60000;   // the removal, not the quiet second, ends the wait

    const int status = flash (patient, { "--json" }, [&]
    {
        if (controller->isPlugged() && outText().find ("\"found\"") != std::string::npos)
            controller->unplug();
    });

    juce::var outcome;
    for (const auto& object : jsonLines (outText()))
        if (text (object["event"]) == "outcome")
            outcome = object;

    EXPECT_EQ (status, Flash::noController) << errText();
    EXPECT_EQ (text (outcome["outcome"]), "gone") << outText();
    EXPECT_EQ (text (outcome["cause"]), "it left before its update began") << outText();
    EXPECT_EQ (text (outcome["firmware_after"]), "1.00");
    EXPECT_TRUE (simulator->commands().empty());
    EXPECT_FALSE (said ("update started")) << diagnosticText();
    EXPECT_NE (errText().find ("/dev/hidraw0: gone: it left before its update began"), std::string::npos) << errText();
}

namespace
{
    struct FinishCase
    {
        const char* name;
        int stops;                   // Ctrl+C pressed this often, once the controller has every byte
        const char* expectedOutcome;
        int expectedStatus;
    };

    void PrintTo (const FinishCase& c, std::ostream* out) { *out << c.name; }

    const FinishCase finishCases[] = {
        { "one_stop_lets_it_finish", 1, "complete", Flash::complete },
        { "a_second_stops_at_once", 2, "stopped", Flash::failed },
    };
}

class FlashFinish : public FlashTest, public testing::WithParamInterface<FinishCase> {};

// Ctrl+C while the controller writes its flash after the last byte: the first waits for its answer
// to the finish, and says so; a second stops at once.
TEST_P (FlashFinish, AStopAfterTheLastByteLetsTheControllerFinish)
{
    const auto& c = GetParam();
    plugIn (standardFile());
    simulator->setBusyPolls (c.stops == 1 ? 20 : 1000);
    simulator->setFault (everyAnswerLate (5ms));

    int stopped = 0;
    const int status = flash (quick, { "--json" }, [&]
    {
        const bool finishing = countOf (simulator->commands(), CMD_FINISH) > 0;
        if (stopped == 0 && finishing)
        {
            ++stopped;
            std::raise (SIGINT);
        }
        if (stopped == 1 && c.stops == 2 && said ("stopping: the controller has every byte of the update"))
        {
            ++stopped;
            std::raise (SIGINT);
        }
    });

    juce::var outcome;
    for (const auto& object : jsonLines (outText()))
        if (text (object["event"]) == "outcome")
            outcome = object;

    EXPECT_EQ (stopped, c.stops);
    EXPECT_TRUE (said ("stopping: the controller has every byte of the update; waiting up to 180 s for its answer to the finish"))
        << diagnosticText();
    EXPECT_EQ (text (outcome["outcome"]), c.expectedOutcome) << outText();
    EXPECT_EQ (status, c.expectedStatus) << errText();
    EXPECT_EQ (text (outcome["firmware_after"]), c.stops == 1 ? "1.01" : "unknown");
    const auto received = stream();
    ASSERT_FALSE (received.empty());
    EXPECT_EQ (received.back(), "F2");
    if (c.stops == 1)
    {
        EXPECT_EQ (countOf (simulator->commands(), CMD_FINISH), 21);
    }
}

INSTANTIATE_TEST_SUITE_P (Stops, FlashFinish, testing::ValuesIn (finishCases),
                          [] (const testing::TestParamInfo<FinishCase>& info) { return std::string (info.param.name); });
