// The update as the program runs it, with nothing but the C++ library, so that it runs wherever the
// core is built: the exchange on a worker thread over the real facade (HidCtrl) and link
// (ControllerLink), against the simulated controller. What the controller does reaches the facade on
// the test's thread, as the desktop's HID callbacks reach it on the message thread; what the program
// writes reaches the controller at once, on the worker's thread.
#include "ControllerLink.h"
#include "ControllerSimulator.h"
#include "HidCtrl.h"
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"
#include "UpdateReports.h"
#include "UpdateTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
    using namespace std::chrono_literals;
    using Answer = ControllerSimulator::Answer;
    using Report = ControllerSimulator::Report;
    using Stream = std::vector<std::string>;

    // The cable between the simulated controller and the program: reports written reach the
    // controller on the writer's thread; what the controller does waits for the message thread.
    class Cable : public ControllerPort
    {
    public:
        void setResponder (Responder newResponder) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            responder = std::move (newResponder);
        }

        void sendInputReport (const Report& report) override { post ({ Happening::Kind::report, report }); }

        bool isPlugged() const override
        {
            const std::lock_guard<std::mutex> guard (lock);
            return plugged;
        }

        void connect() override
        {
            setPlugged (true);
            post ({ Happening::Kind::arrival, {} });
        }

        void disconnect() override
        {
            setPlugged (false);
            post ({ Happening::Kind::removal, {} });
        }

        bool programLetGo() const override { return true; }
        void forgetWrittenReports() override {}

        void setRelease (int newRelease) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            release = newRelease;
        }

        // The version the program reads from the release number: 0x0100 is 1.00.
        int version() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return firmwareFromRelease (release);
        }

        // The program's side, from any thread: one output report, with hidraw's report number first.
        bool write (const unsigned char* data, unsigned int length)
        {
            Report written (length + 1, 0);
            std::copy_n (data, length, written.begin() + 1);
            std::unique_lock<std::mutex> guard (lock);

            if (! plugged)
            {
                errno = ENODEV;
                return false;
            }

            const auto respond = responder;
            guard.unlock();
            const auto response = respond (written);

            if (response.writeError != 0)
            {
                errno = response.writeError;
                return false;
            }

            for (const auto& reply : response.replies)
                sendInputReport (reply);

            return true;
        }

        // The message thread: tells `facade` what the controller did, waiting up to `wait` for it.
        void dispatch (HidHandler& facade, std::chrono::milliseconds wait)
        {
            std::unique_lock<std::mutex> guard (lock);
            happened.wait_for (guard, wait, [this] { return ! happenings.empty(); });

            while (! happenings.empty())
            {
                const auto next = happenings.front();
                happenings.pop_front();
                guard.unlock();

                switch (next.kind)
                {
                    case Happening::Kind::report:
                        lastReport = next.report;
                        facade.inputCallBack();
                        break;
                    case Happening::Kind::arrival: facade.matchingCallBack(); break;
                    case Happening::Kind::removal: facade.removalCallBack(); break;
                }

                guard.lock();
            }
        }

        // The last input report, read on the message thread.
        std::vector<unsigned char> lastReport;

    private:
        struct Happening
        {
            enum class Kind { report, arrival, removal };
            Kind kind;
            Report report;
        };

        void post (const Happening& happening)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                happenings.push_back (happening);
            }

            happened.notify_one();
        }

        void setPlugged (bool isPlugged)
        {
            const std::lock_guard<std::mutex> guard (lock);
            plugged = isPlugged;
        }

        mutable std::mutex lock;
        std::condition_variable happened;
        std::deque<Happening> happenings;
        Responder responder;
        bool plugged = true;
        int release = 0x0100;   // 1.00
    };

    // The desktop's HID service, as the facade owns it, over the cable.
    class CableAccess : public HidAccess
    {
    public:
        CableAccess (Cable& cableToUse, HidHandler*& facadeSlot) : cable (cableToUse), facade (facadeSlot) {}

        bool initialize (HidHandler* handler, int) override
        {
            facade = handler;
            return true;
        }

        void finalize() override { facade = nullptr; }
        bool deviceMatching() override { return cable.isPlugged(); }
        int deviceVersion() override { return cable.isPlugged() ? cable.version() : 0; }

        int deviceInput (unsigned char* dst, unsigned int length) override
        {
            const auto count = std::min<std::size_t> (length, cable.lastReport.size());
            std::copy_n (cable.lastReport.begin(), count, dst);
            return (int) count;
        }

        bool deviceOutput (const unsigned char* data, unsigned int length) override { return cable.write (data, length); }
        const std::vector<DeniedNode>& deviceRefused() const override { return refused; }
        const HeldController& deviceHeld() const override { return held; }

    private:
        Cable& cable;
        HidHandler*& facade;
        const std::vector<DeniedNode> refused;
        const HeldController held { "cable", "1", 1 };
    };

    struct ExchangeCase
    {
        const char* name;
        ControllerSimulator::Fault fault;
        int busyPolls;
        // The user quits when the controller has taken this many data chunks (0: never).
        int stopAfterChunks;
        UpdateTransfer::Outcome outcome;
        Stream stream;
        std::string diagnostic;   // part of a line the update told
    };

    // The n-th (from 0) command with `code`, of `section` where that is not 0, is answered `answer`.
    ControllerSimulator::Fault on (unsigned char code, int occurrence, Answer answer, int section = 0)
    {
        auto seen = std::make_shared<int> (0);
        return [=] (const Report& command, int, const Answer&) -> std::optional<Answer>
        {
            if (command[0] != code || (section != 0 && command[1] != section))
                return std::nullopt;

            return (*seen)++ == occurrence ? std::optional<Answer> (answer) : std::nullopt;
        };
    }

    // Sections of 300, 125 and 62 bytes: 5, 3 and 1 data chunks.
    const std::array<std::size_t, 3> sizes { 300, 125, 62 };
    const Stream wholeStream { "F0", "F1 1", "F3 1 x5", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2" };
    const TransferTimeouts quick { 1000, 1000, 150, 5 };

    class Exchange : public testing::TestWithParam<ExchangeCase>,
                     public HidHandler
    {
    protected:
        Exchange() : simulator (cable), ctrl ([this] { return std::make_unique<CableAccess> (cable, facade); }), link (ctrl)
        {
            file = UpdateFileBuilder::buildPatterned ("102", sizes);
            checked = UpdateFile::check (file.data(), file.size(), UpdateFile::modelTag, sections);
        }

        // The facade's events reach the link, as the screen's device callbacks pass them on.
        void removalCallBack() override { link.presenceChanged (TransferLink::Event::removed); }
        void matchingCallBack() override { link.presenceChanged (TransferLink::Event::arrived); }
        void inputCallBack() override { link.reportReceived (ctrl.getData(), ctrl.getLength()); }
        void deniedCallBack() override {}

        // Runs the update on a worker thread while this thread is the message thread; false when it
        // has not ended within `limit`.
        bool runUpdate (int stopAfterChunks, std::chrono::seconds limit = 60s)
        {
            const auto plan = makeTransferPlan (checked.version, (std::uint32_t) checked.payloadSize, sections, file.data());
            std::atomic<bool> ended { false };
            std::thread worker ([&]
            {
                UpdateTransfer transfer (link, plan, quick, [this] (const std::string& line) { tell (line); }, {});
                transfer.run();
                outcome = transfer.outcome();
                ended = true;
            });

            const auto deadline = std::chrono::steady_clock::now() + limit;

            while (! ended && std::chrono::steady_clock::now() < deadline)
            {
                cable.dispatch (*facade, 2ms);
                simulator.pump();

                if (stopAfterChunks > 0 && countOf (CMD_SECTION_DATA) >= stopAfterChunks)
                    link.stop();
            }

            // A worker that never ends is stopped, so that the test can end and tell.
            link.stop();
            worker.join();
            return ended;
        }

        long countOf (unsigned char code) const
        {
            const auto commands = simulator.commands();
            return std::count_if (commands.begin(), commands.end(), [code] (const Report& r) { return r[0] == code; });
        }

        std::string told() const
        {
            const std::lock_guard<std::mutex> guard (linesLock);
            return lines;
        }

        Cable cable;
        ControllerSimulator simulator;
        HidHandler* facade = nullptr;
        HidCtrl ctrl;
        ControllerLink link;
        std::vector<unsigned char> file;
        UpdateFile::Sections sections;
        UpdateFile::CheckResult checked;
        UpdateTransfer::Outcome outcome = UpdateTransfer::Outcome::failed;

    private:
        void tell (const std::string& line)
        {
            const std::lock_guard<std::mutex> guard (linesLock);
            lines += line + "\n";
        }

        mutable std::mutex linesLock;
        std::string lines;
    };

    TEST_P (Exchange, EndsAfterTheExactCommandsAndSaysWhy)
    {
        const auto& c = GetParam();
        ASSERT_TRUE (UpdateFile::isUsable (checked)) << checked.failure;
        ASSERT_TRUE (ctrl.initialize (this, 1));
        ASSERT_NE (facade, nullptr);
        simulator.setFault (c.fault);
        simulator.setBusyPolls (c.busyPolls);

        ASSERT_TRUE (runUpdate (c.stopAfterChunks)) << "the update did not end:\n" << told();
        ctrl.finalize();

        EXPECT_EQ (outcome, c.outcome) << told();
        EXPECT_EQ (ControllerSimulator::summary (simulator.commands()), c.stream) << told();
        EXPECT_NE (told().find (c.diagnostic), std::string::npos) << "wanted \"" << c.diagnostic << "\" in:\n" << told();

        if (c.outcome != UpdateTransfer::Outcome::complete)
            return;

        for (int section = 1; section <= 3; ++section)
            EXPECT_EQ (simulator.firmware (section), UpdateFileBuilder::payloadOf (file, section)) << "section " << section;
    }

    const ExchangeCase cases[] = {
        { "Complete", nullptr, 0, 0, UpdateTransfer::Outcome::complete, wholeStream, "update complete" },
        { "BusyThenComplete", nullptr, 3, 0, UpdateTransfer::Outcome::complete,
          { "F0", "F1 1", "F3 1 x5", "F1 2", "F3 2 x3", "F1 3", "F3 3 x1", "F2", "F2", "F2", "F2" }, "update complete" },
        { "RemovedInTheDataPhase", on (CMD_SECTION_DATA, 0, Answer::unplug(), 2), 0, 0, UpdateTransfer::Outcome::failed,
          { "F0", "F1 1", "F3 1 x5", "F1 2", "F3 2 x1" }, "data, section 2, chunk 1 of 3: the controller was removed" },
        { "SilentOnAChunk", on (CMD_SECTION_DATA, 2, Answer::silence(), 1), 0, 0, UpdateTransfer::Outcome::failed,
          { "F0", "F1 1", "F3 1 x3", "F2" }, "data, section 1, chunk 3 of 5: no reply within 1000 ms" },
        // The error is named as the C library names it, wherever it runs.
        { "WriteFailsOnAChunk", on (CMD_SECTION_DATA, 1, Answer::writeFails (EIO), 2), 0, 0, UpdateTransfer::Outcome::failed,
          { "F0", "F1 1", "F3 1 x5", "F1 2", "F3 2 x1", "F2" },
          "data, section 2, chunk 2 of 3: the write failed: " + std::generic_category().message (EIO) + " (errno " + std::to_string (EIO) + ")" },
        // The user quits while the controller holds its answer to the second chunk: one finish, unanswered.
        { "QuitInTheDataPhase", on (CMD_SECTION_DATA, 1, Answer::silence(), 1), 0, 2, UpdateTransfer::Outcome::stopped,
          { "F0", "F1 1", "F3 1 x2", "F2" }, "data, section 1, chunk 2 of 5: quit requested" },
    };

    INSTANTIATE_TEST_SUITE_P (Faults, Exchange, testing::ValuesIn (cases),
                              [] (const testing::TestParamInfo<ExchangeCase>& info) { return std::string (info.param.name); });
}
