// libFuzzer target for the update exchange: UpdateTransfer over the real ControllerLink and HidCtrl,
// against a controller whose every answer the input decides (ExchangeScript): replies of any code
// and percentage, silence, removals and arrivals, short and stray reports, late answers, failed
// writes, and the user's stop at any moment. Time is virtual, so no run waits. After each run what
// reached the controller and the outcome are held against the protocol's rules; a breach aborts.
#include "ControllerLink.h"
#include "ControllerModel.h"
#include "ExchangeScript.h"
#include "HidCtrl.h"
#include "UpdateReports.h"
#include "UpdateTransfer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
    using namespace ExchangeScript;
    using Report = std::array<unsigned char, UpdateReports::reportSize>;

    void require (bool holds, const char* what)
    {
        if (! holds)
        {
            std::fprintf (stderr, "update exchange: %s\n", what);
            std::abort();
        }
    }

    unsigned char payloadByte (int section, std::size_t offset) { return (unsigned char) (offset * 31 + (std::size_t) section * 97 + 1); }

    Where whereOf (const unsigned char* command)
    {
        switch (command[0])
        {
            case CMD_HEADER:        return Where::header;
            case CMD_SECTION_BEGIN: return Where::begin;
            case CMD_SECTION_DATA:  return Where::data;
            default:                return Where::finish;
        }
    }

    // A command that reached the controller, and the code of the report taken as its answer.
    struct Delivered
    {
        Report command {};
        bool answered = false;
        unsigned char code = 0;
    };

    class Run;

    // The platform layer under the facade: the controller's side of the node.
    class Controller : public HidAccess
    {
    public:
        explicit Controller (Run& owner) : run (owner) {}

        bool initialize (HidHandler* handler, int) override
        {
            facade = handler;
            return true;
        }

        void finalize() override { facade = nullptr; }
        bool deviceMatching() override { return true; }
        int deviceVersion() override { return 100; }

        int deviceInput (unsigned char* dst, unsigned int length) override
        {
            const auto count = std::min ((std::size_t) length, report.size());
            std::copy_n (report.begin(), count, dst);
            return (int) count;
        }

        bool deviceOutput (const unsigned char* data, unsigned int length) override;
        const std::vector<DeniedNode>& deviceRefused() const override { return refused; }
        const HeldController& deviceHeld() const override { return held; }

        // What the controller does, as the facade hears it.
        void sendReport (std::vector<unsigned char> bytes)
        {
            report = std::move (bytes);
            if (facade != nullptr)
                facade->inputCallBack();
        }

        void leave()
        {
            if (facade != nullptr)
                facade->removalCallBack();
        }

        void arrive()
        {
            if (facade != nullptr)
                facade->matchingCallBack();
        }

    private:
        Run& run;
        HidHandler* facade = nullptr;
        std::vector<unsigned char> report;
        const std::vector<DeniedNode> refused;
        const HeldController held { "/dev/hidraw0", "1-1", 1 };
    };

    // One update against the scripted controller: the link the transfer talks to, and the record of
    // what happened, for the rules.
    class Run : public HidHandler, public TransferLink
    {
    public:
        explicit Run (const Script& scripted)
            : script (scripted), ctrl ([this]
              {
                  auto layer = std::make_unique<Controller> (*this);
                  controllerLayer = layer.get();
                  return std::unique_ptr<HidAccess> (std::move (layer));
              }),
              link (ctrl)
        {
            ctrl.initialize (this, 1);
            model.setBusyPolls (script.busyPolls == 255 ? INT_MAX : script.busyPolls);
        }

        // The facade's events reach the link, as the device callbacks do.
        void removalCallBack() override { link.presenceChanged (Event::removed); }
        void matchingCallBack() override { link.presenceChanged (Event::arrived); }
        void inputCallBack() override { link.reportReceived (ctrl.getData(), ctrl.getLength()); }
        void deniedCallBack() override {}

        int send (const unsigned char* report) override
        {
            ++operations;
            fault = match (whereOf (report), report[1]);
            writeError = 0;

            if (fault != nullptr && fault->kind == Kind::writeFails)
            {
                static const int errors[] = { EIO, ENODEV, EPIPE, ETIMEDOUT };
                writeError = errors[fault->a % 4];
            }

            if (fault != nullptr && fault->kind == Kind::stopBeforeWrite)
                stop();

            answer = {};
            awaitingAnswer = true;
            const int error = link.send (report);

            // The user quit while this command went out: it belongs to the time before the quit.
            if (fault != nullptr && fault->kind == Kind::stopBeforeWrite)
                stoppedAfter = delivered.size();

            return error;
        }

        Received await (int timeoutMs) override
        {
            ++operations;
            bool sayLater = false;
            auto delay = std::chrono::milliseconds (0);

            if (awaitingAnswer)
            {
                const auto kind = fault != nullptr ? fault->kind : Kind::reply;

                if (kind == Kind::shortFirst)
                    controller().sendReport ({ fault->a });

                if (fault == nullptr || kind == Kind::shortFirst || kind == Kind::strayAfter)
                    sayNormalAnswer();
                else if (kind == Kind::reply)
                    say (fault->a, fault->b);
                else if (kind == Kind::late && fault->a < 255)
                {
                    sayNormalAnswer();
                    delay = std::chrono::milliseconds ((long long) timeoutMs * fault->a / 255);
                }
                else if (kind == Kind::late)
                    sayLater = true;
                else
                    happen (kind);
            }
            else if (const auto* quiet = match (Where::quietCheck, 0); quiet != nullptr)
            {
                if (quiet->kind == Kind::reply)
                    say (quiet->a, quiet->b);
                else
                    happen (quiet->kind);
            }

            const auto received = link.await (0);
            clock += received.event == Event::timedOut ? std::chrono::milliseconds (timeoutMs) : delay;

            if (awaitingAnswer && received.event == Event::reply && ! delivered.empty())
            {
                delivered.back().answered = true;
                delivered.back().code = received.code;
            }

            // What comes after the wait: a stray report, or an answer too late for it.
            if (awaitingAnswer && fault != nullptr && fault->kind == Kind::strayAfter)
                say (fault->a, 0);
            else if (sayLater)
                sayNormalAnswer();

            awaitingAnswer = false;
            return received;
        }

        bool pause (int ms) override
        {
            ++operations;

            if (fault != nullptr && fault->kind == Kind::stopInPause)
                stop();

            clock += std::chrono::milliseconds (ms);
            return link.pause (0);
        }

        bool stopRequested() const override { return link.stopRequested(); }
        std::chrono::steady_clock::time_point now() const override { return clock; }

        // From the controller: a command has been written to it. False, with errno, when the write fails.
        bool written (const unsigned char* data, unsigned int length)
        {
            require (length == UpdateReports::reportSize, "a report of another size than 64 bytes was sent");

            if (writeError != 0)
            {
                errno = writeError;
                return false;
            }

            Delivered command;
            std::copy_n (data, UpdateReports::reportSize, command.command.begin());
            delivered.push_back (command);
            const auto reply = model.answer (data);

            if (reply.given)
                answer = std::array<unsigned char, 2> { reply.code, reply.percent };

            return true;
        }

        const Script& script;
        std::vector<Delivered> delivered;
        std::size_t stoppedAfter = SIZE_MAX;   // delivered commands when the user quit
        bool faultMet = false;
        long operations = 0;

    private:
        Controller& controller() { return *controllerLayer; }

        // The first fault of the script for this command (or quiet wait), counted as the table counts.
        const Fault* match (Where where, int section)
        {
            auto& counts = seen[(int) where];
            const Fault* found = nullptr;

            for (const auto& candidate : script.faults)
                if (candidate.where == where
                    && (candidate.section == 0 ? candidate.occurrence == counts[0]
                                               : candidate.section == section && candidate.occurrence == counts[candidate.section]))
                {
                    found = &candidate;
                    break;
                }

            ++counts[0];
            if (section >= 1 && section <= 3)
                ++counts[section];

            faultMet = faultMet || found != nullptr;
            return found;
        }

        void say (unsigned char code, unsigned char percent)
        {
            std::vector<unsigned char> report (UpdateReports::reportSize, 0);
            report[0] = code;
            report[1] = percent;
            controller().sendReport (report);
        }

        void sayNormalAnswer()
        {
            if (answer.has_value())
                say ((*answer)[0], (*answer)[1]);
        }

        void happen (Kind kind)
        {
            if (kind == Kind::removal || kind == Kind::replug)
                controller().leave();

            if (kind == Kind::arrival || kind == Kind::replug)
                controller().arrive();

            if (kind == Kind::stopWhileWaiting)
                stop();
        }

        void stop()
        {
            if (stoppedAfter == SIZE_MAX)
                stoppedAfter = delivered.size();

            link.stop();
        }

        ControllerModel model;
        Controller* controllerLayer = nullptr;
        HidCtrl ctrl;
        ControllerLink link;
        std::chrono::steady_clock::time_point clock {};
        int seen[(int) Where::count][4] {};
        const Fault* fault = nullptr;
        int writeError = 0;
        bool awaitingAnswer = false;
        std::optional<std::array<unsigned char, 2>> answer;
    };

    bool Controller::deviceOutput (const unsigned char* data, unsigned int length)
    {
        return run.written (data, length);
    }
}

namespace
{
    // The rules every run keeps, whatever the controller did.
    void checkRun (const Run& run, const TransferPlan& plan, const std::vector<std::vector<unsigned char>>& payloads,
                   UpdateTransfer::Outcome outcome, const std::string& cause, const std::vector<TransferProgress>& shown)
    {
        const auto& delivered = run.delivered;
        const auto& header = plan.header;
        Report expected {};

        // What went out after the user quit: at most the one finish, last.
        if (run.stoppedAfter < delivered.size())
            require (delivered.size() == run.stoppedAfter + 1 && delivered.back().command[0] == CMD_FINISH,
                     "after the quit more went out than the one finish");

        // A controller counted as gone has been sent nothing.
        require (outcome != UpdateTransfer::Outcome::gone || delivered.empty(), "gone after a command reached the controller");

        if (delivered.empty())
        {
            require (outcome != UpdateTransfer::Outcome::complete, "complete without a command");
            return;
        }

        UpdateReports::fillHeader (expected.data(), header);
        require (delivered[0].command == expected, "the first command is not the plan's header");

        // A header not taken: nothing more.
        if (! delivered[0].answered || delivered[0].code != RES_HEADER_OK)
            require (delivered.size() == 1, "commands went out after a refused header");

        int section = 0;                 // the section begun last
        bool sectionTaken = false;       // its begin was answered OK
        std::size_t chunk = 0;           // its data chunks sent so far
        bool mustFinish = false;         // a step failed: only finish polls may follow
        bool finishedWell = false;       // a finish was answered "complete"
        bool sectionsComplete[3] {};

        for (int index = 0; index < 3; ++index)
            sectionsComplete[index] = ! header.sectionWrite[index];

        for (std::size_t index = 1; index < delivered.size(); ++index)
        {
            const auto& sent = delivered[index];
            const int code = sent.command[0];
            require (! finishedWell, "a command went out after the controller reported the update complete");

            if (code == CMD_FINISH)
            {
                UpdateReports::fillFinish (expected.data());
                require (sent.command == expected, "a finish poll is not as the protocol has it");
                mustFinish = true;
                finishedWell = sent.answered && sent.code == RES_COMPLETE;

                // A poll not answered busy ends the polls.
                if (! (sent.answered && sent.code == RES_BUSY))
                    require (index + 1 == delivered.size(), "a poll went out after a finish that was not answered busy");

                continue;
            }

            require (! mustFinish, "a section's command went out after a failed step or a finish");

            if (code == CMD_SECTION_BEGIN)
            {
                const int next = sent.command[1];
                require (next > section && next <= 3 && header.sectionWrite[next - 1], "a section begun out of order or not to be written");
                require (section == 0 || ! sectionTaken || chunk == UpdateReports::chunkCount (header.sectionSize[section - 1]),
                         "a section begun before the last one had all its chunks");

                for (int skipped = section + 1; skipped < next; ++skipped)
                    require (! header.sectionWrite[skipped - 1], "a section to be written was passed over");

                UpdateReports::fillSectionBegin (expected.data(), next);
                require (sent.command == expected, "a section's begin is not as the protocol has it");
                section = next;
                chunk = 0;
                sectionTaken = sent.answered && sent.code == RES_OK;

                // Any other answer skips the section, and a section without data is whole once
                // begun; no answer at all fails the step.
                if (sent.answered && (! sectionTaken || UpdateReports::chunkCount (header.sectionSize[section - 1]) == 0))
                    sectionsComplete[section - 1] = true;
                else if (! sent.answered)
                    mustFinish = true;

                continue;
            }

            require (code == CMD_SECTION_DATA, "a command of an unknown code went out");
            require (section != 0 && sectionTaken && sent.command[1] == section, "data went out for a section not begun and taken");
            const auto size = (std::size_t) header.sectionSize[section - 1];
            const auto chunks = UpdateReports::chunkCount (size);
            require (chunk < chunks, "more data chunks than the section has");
            UpdateReports::fillSectionData (expected.data(), section, payloads[(std::size_t) section - 1].data(), size, chunk);
            require (sent.command == expected, "a data chunk does not carry the plan's bytes for its section and place");

            const bool accepted = sent.answered && UpdateReports::acceptsDataReply (sent.code, chunk, chunks);
            ++chunk;

            if (! accepted)
                mustFinish = true;
            else if (chunk == chunks)
                sectionsComplete[section - 1] = true;
        }

        if (outcome == UpdateTransfer::Outcome::complete)
        {
            require (finishedWell, "complete without a finish answered 0xFC");
            for (const bool done : sectionsComplete)
                require (done, "complete while a section to be written was neither sent whole nor skipped");
        }
        else
        {
            require (! cause.empty(), "a failure without its cause");
        }

        for (const auto& progress : shown)
            require (progress.fraction >= 0.0 && progress.fraction <= 1.0 && progress.bytesSent <= progress.bytesTotal,
                     "the progress shown left 0..1");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto script = decode (data, size);
    // The program's time-outs, but for a finish limit of thirty polls rather than 1800: the same
    // logic, met in far fewer operations.
    TransferTimeouts timeouts;
    timeouts.finishLimit = 30 * timeouts.finishPause;

    // The plan: payload bytes that tell their section and place apart.
    TransferPlan plan;
    std::vector<std::vector<unsigned char>> payloads (3);
    plan.header.version = 102;

    for (int index = 0; index < 3; ++index)
    {
        plan.header.sectionSize[index] = script.sectionSize[index];
        plan.header.sectionWrite[index] = script.sectionWrite[index];
        plan.header.dataSize += script.sectionSize[index];

        for (std::size_t offset = 0; offset < script.sectionSize[index]; ++offset)
            payloads[(std::size_t) index].push_back (payloadByte (index + 1, offset));

        plan.header.sectionCrc[index] = (std::uint16_t) (0x1000 + index);
        plan.payload[index] = payloads[(std::size_t) index].data();
    }

    Run run (script);
    std::vector<TransferProgress> shown;
    UpdateTransfer transfer (run, plan, timeouts, {}, [&shown] (const TransferProgress& progress) { shown.push_back (progress); });
    const bool complete = transfer.run();
    require (complete == (transfer.outcome() == UpdateTransfer::Outcome::complete), "run() and the outcome disagree");

    checkRun (run, plan, payloads, transfer.outcome(), transfer.failureCause(), shown);

    // The run ends within what the plan and the finish limit allow: ten quiet waits, the header,
    // each section's begin and chunks, and the finish polls, each a pause of virtual time apart.
    long bound = 10 + 2 + 3 * (timeouts.finishLimit / timeouts.finishPause + 2);
    for (int index = 0; index < 3; ++index)
        if (script.sectionWrite[index])
            bound += 2 + 2 * (long) UpdateReports::chunkCount (script.sectionSize[index]);
    require (run.operations <= bound, "the run took more link operations than the plan and the finish limit allow");

    // A controller that did everything right, and was busy for fewer polls than the finish limit
    // allows, is updated.
    if (! run.faultMet && script.busyPolls < timeouts.finishLimit / timeouts.finishPause && plan.header.dataSize > 0)
        require (complete, "an update failed though the controller answered everything as it should");

    return 0;
}
