// Input reports from the controller and output reports to it.
#include "DeviceLinkTest.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
    // Bytes that differ from their neighbours and from zero.
    EmulatedController::Report pattern (size_t length, unsigned char seed)
    {
        EmulatedController::Report bytes (length);

        // The cast wraps at 256, so seed 0xF0 gives 0xF1, 0xF8, 0xFF, 0x06. None of the seeds and
        // lengths used in these tests lands on zero, so padding can't be mistaken for data.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = (unsigned char) (seed + 7 * i + 1);

        return bytes;
    }

    struct InputCase
    {
        size_t sent;
        // An int, like the length the handler records, so that the two compare without a sign
        // mismatch.
        int kept;
    };

    // Becomes the end of the test's name, such as "100BytesKeep64". GoogleTest wants letters,
    // digits and underscores there, and no name twice.
    std::string describe (const InputCase& c) { return std::to_string (c.sent) + "BytesKeep" + std::to_string (c.kept); }
    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // its type. Without it a failure would show the case as raw bytes.
    void PrintTo (const InputCase& c, std::ostream* out) { *out << describe (c); }

    class InputReport : public DeviceLinkTest, public ::testing::WithParamInterface<InputCase>
    {
    };

    // Longer than the controller's 64 bytes counts as 64.
    INSTANTIATE_TEST_SUITE_P (Lengths, InputReport,
                              ::testing::Values (InputCase { 1, 1 }, InputCase { 63, 63 }, InputCase { 64, 64 },
                                                 InputCase { 65, 64 }, InputCase { 100, 64 }),
                              [] (const auto& info) { return describe (info.param); });
}

TEST_P (InputReport, IsPassedOnWithItsBytesAndLength)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());
    const auto report = pattern (GetParam().sent, 0x30);

    controller.sendInputReport (report);

    ASSERT_TRUE (waitFor (Event::input));
    const auto& seen = handler.last (Event::input);
    const auto kept = GetParam().kept;
    EXPECT_EQ (seen.state, HID_STATE_PRESENT);
    EXPECT_EQ (seen.length, kept);
    EXPECT_TRUE (std::equal (report.begin(), report.begin() + kept, seen.data.begin()));
    // This is the first report since the start, so what lies past its length is still zero. After
    // a longer report that would not hold, as the next test shows.
    EXPECT_TRUE (std::all_of (seen.data.begin() + kept, seen.data.end(), [] (unsigned char byte) { return byte == 0; }));
}

TEST_F (DeviceLinkTest, ReportsArriveOneByOneAndAShorterOneLeavesTheRestOfTheLastInPlace)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());
    const auto first = pattern (100, 0x10);
    const auto second = pattern (3, 0xA0);

    controller.sendInputReport (first);
    controller.sendInputReport (second);

    // Waiting for two and then asserting exactly two keeps the indexing of events() below within
    // bounds.
    ASSERT_TRUE (waitFor (Event::input, 2));
    ASSERT_EQ (handler.count (Event::input), 2);
    EXPECT_EQ (handler.events()[0].length, 64);
    const auto& seen = handler.events()[1];
    EXPECT_EQ (seen.length, 3);
    EXPECT_TRUE (std::equal (second.begin(), second.end(), seen.data.begin()));
    // The first report was cut to 64 bytes, so bytes 3 to 63 are the ones left over from it. Byte
    // 3, for example, is still 0x26 (0x10 + 21 + 1). Readers of the data must therefore go by the
    // length.
    EXPECT_TRUE (std::equal (first.begin() + 3, first.begin() + 64, seen.data.begin() + 3));
}

namespace
{
    struct OutputCase
    {
        const char* name;
        bool withData;
        unsigned int length;
        // Both what setData is to return and whether a report is to reach the controller.
        bool sent;
    };

    std::string describe (const OutputCase& c) { return c.name; }
    void PrintTo (const OutputCase& c, std::ostream* out) { *out << describe (c); }

    class OutputReport : public DeviceLinkTest, public ::testing::WithParamInterface<OutputCase>
    {
    };

    // Lengths 1 to 64 are accepted, and 0 and 65 lie just outside. "NoData" keeps a valid length,
    // so the null pointer alone is what gets it refused.
    INSTANTIATE_TEST_SUITE_P (Lengths, OutputReport,
                              ::testing::Values (OutputCase { "Whole", true, 64, true },
                                                 OutputCase { "ShortIsPadded", true, 3, true },
                                                 OutputCase { "OneByte", true, 1, true },
                                                 OutputCase { "Empty", true, 0, false },
                                                 OutputCase { "LongerThanAReport", true, 65, false },
                                                 OutputCase { "NoData", false, 64, false }),
                              [] (const auto& info) { return describe (info.param); });
}

TEST_P (OutputReport, GoesOutAsReportNumberZeroAndSixtyFourBytes)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());
    const auto data = pattern (GetParam().length, 0xF0);

    EXPECT_EQ (ctrl.setData (GetParam().withData ? data.data() : nullptr, GetParam().length), GetParam().sent);
    EXPECT_EQ (ctrl.getState(), HID_STATE_WRITTEN) << "a send that is refused counts as written too";

    // No message loop runs between the send and this look: the report has to be out by the time
    // setData returns.
    const auto written = controller.writtenReports();

    if (! GetParam().sent)
    {
        EXPECT_TRUE (written.empty());
        return;
    }

    // The report number 0 comes first, then the data, then zeros up to 65 bytes. "ShortIsPadded"
    // expects 00 F1 F8 FF and 61 zeros.
    auto expected = Report (65, 0);
    std::copy (data.begin(), data.end(), expected.begin() + 1);
    ASSERT_EQ (written.size(), 1u);
    EXPECT_EQ (written[0], expected);
}

TEST_F (DeviceLinkTest, WithoutAControllerSetDataSendsNothing)
{
    const unsigned char report[64] { 0xF0 };
    EXPECT_FALSE (ctrl.setData (report, sizeof (report))) << "before initialize";

    // Plugged in, but not taken: the update file is not valid.
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start (0));

    EXPECT_FALSE (ctrl.setData (report, sizeof (report)));
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
    EXPECT_TRUE (controller.writtenReports().empty());
}

TEST_F (DeviceLinkTest, ASendTheVanishedControllerRefusesIsFalseUntilTheRemovalIsHandled)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());

    // The message loop has not run yet: the node is still held, but fails.
    controller.unplug (Unplug::nodeEio);
    const unsigned char report[64] { 0xF0 };
    // The refusal comes from the failing node, not from the state, which goes to ABSENT only once
    // the message loop has handled the removal.
    EXPECT_FALSE (ctrl.setData (report, sizeof (report)));
    EXPECT_EQ (ctrl.getState(), HID_STATE_WRITTEN);
    EXPECT_TRUE (controller.writtenReports().empty());

    ASSERT_TRUE (waitFor (Event::removal));
    EXPECT_EQ (ctrl.getState(), HID_STATE_ABSENT);
}

TEST_F (DeviceLinkTest, AReplyQueuedForAWrittenReportArrivesAsTheNextInputReport)
{
    auto& controller = addController();
    controller.setResponder ([] (const Report& written)
    {
        Report reply (64, 0);
        reply[0] = 0xF8;
        // The command's second byte, 0x2A, sits at index 2 because of that number. The reply
        // carries none, so its own bytes start at index 0.
        reply[1] = written[2]; // written[0] is the report number
        return EmulatedController::Response { { reply } };
    });
    controller.plug();
    ASSERT_TRUE (start());

    const unsigned char command[64] { 0xF0, 0x2A };
    ASSERT_TRUE (ctrl.setData (command, sizeof (command)));

    ASSERT_TRUE (waitFor (Event::input));
    const auto& seen = handler.last (Event::input);
    EXPECT_EQ (seen.length, 64);
    EXPECT_EQ (seen.data[0], 0xF8);
    EXPECT_EQ (seen.data[1], 0x2A);
}

namespace
{
    // How the device link lets go of the controller while a worker thread keeps sending.
    enum class Ending
    {
        unplug,
        finalize
    };

    std::string describe (Ending ending) { return ending == Ending::unplug ? "Unplug" : "Finalize"; }
    void PrintTo (Ending ending, std::ostream* out) { *out << describe (ending); }

    class SendingWorker : public DeviceLinkTest, public ::testing::WithParamInterface<Ending>
    {
    };

    INSTANTIATE_TEST_SUITE_P (Endings, SendingWorker, ::testing::Values (Ending::unplug, Ending::finalize),
                              [] (const auto& info) { return describe (info.param); });
}

// The worker sends without pause while this thread lets go of the controller, so that a send can
// overlap the removal or finalize() at any point.
TEST_P (SendingWorker, NeverGetsAReportThroughOnceTheControllerIsLetGo)
{
    auto& controller = addController();
    controller.plug();
    ASSERT_TRUE (start());

    std::atomic<bool> ended { false };
    std::atomic<bool> stop { false };
    std::atomic<int> sends { 0 };
    std::atomic<int> sentAfterEnd { 0 };

    std::thread worker ([&]
    {
        const unsigned char report[64] { 0xF3, 0x01 };

        while (! stop)
        {
            // Read before the send: one that began before the end may still succeed and must not
            // be counted. Reading it afterwards would blame such a send.
            const bool endedBefore = ended;

            if (ctrl.setData (report, sizeof (report)) && endedBefore)
                ++sentAfterEnd;

            ++sends;
        }
    });

    // No ASSERT until the worker has been joined.
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return sends >= 50; }));

    if (GetParam() == Ending::unplug)
    {
        controller.unplug();
        EXPECT_TRUE (waitFor (Event::removal));
    }
    else
    {
        // Called with the worker still sending, so finalize() and setData() have to tolerate each
        // other on two threads.
        ctrl.finalize();
    }

    // Set only after the removal was handled or finalize() has returned. From here on a send that
    // starts must fail.
    ended = true;
    // Taken after the flag is set. Of the 200 further sends at most the first can have read the
    // flag too early, so at least 199 put the rule to the test.
    const int sendsAtEnd = sends;
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return sends >= sendsAtEnd + 200; }));
    stop = true;
    worker.join();

    EXPECT_EQ (sentAfterEnd, 0);
    const auto written = controller.writtenReports();
    // Without a single report the loop below would pass having checked nothing.
    EXPECT_FALSE (written.empty());

    // Each report must be whole even if the end came in the middle of the sending: 65 bytes,
    // number 0, then the worker's two bytes.
    for (const auto& report : written)
        ASSERT_TRUE (report.size() == 65 && report[0] == 0 && report[1] == 0xF3 && report[2] == 0x01);
}
