#pragma once

#include "ControllerModel.h"
#include "ControllerPort.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A QTX-44 that takes an update: it answers the header, the section begins, the data chunks and the
// finish polls as the real controller does, keeps the firmware it was sent, and records every
// command. Any answer can be replaced by a fault: another code, silence, a late reply, a report too
// short to be a reply before it, an unasked report after it, a write that fails, or the controller
// leaving or coming back.
//
// The answers to commands are given on umockdev's thread as the reports arrive; what must happen on
// the test's thread (unplugging, plugging, late replies, chatter) waits for pump().
class ControllerSimulator
{
public:
    using Report = ControllerPort::Report;   // 64 bytes as the controller sees them

    struct Answer
    {
        enum class Kind
        {
            reply,       // send `code` and `percent`, after `delay`
            silence,     // say nothing
            unplug,      // leave the bus instead of answering
            replug,      // leave the bus and come back as soon as the program has let go of it
            writeFails   // the program's write fails with `writeError`; the command never arrives
        };

        Kind kind = Kind::reply;
        unsigned char code = 0;
        unsigned char percent = 0;
        std::chrono::milliseconds delay { 0 };
        int writeError = 0;
        // A report of this one byte comes first: too short to be a reply.
        std::optional<unsigned char> shortReport {};
        // An unasked report with this code follows the reply after `strayDelay`.
        std::optional<unsigned char> strayCode {};
        std::chrono::milliseconds strayDelay { 0 };

        static Answer reply (unsigned char code, unsigned char percent = 0) { return { Kind::reply, code, percent }; }
        static Answer late (unsigned char code, std::chrono::milliseconds delay) { return { Kind::reply, code, 0, delay }; }
        static Answer silence() { return { Kind::silence }; }
        static Answer unplug() { return { Kind::unplug }; }
        static Answer replug() { return { Kind::replug }; }
        static Answer writeFails (int error) { return { Kind::writeFails, 0, 0, {}, error }; }
    };

    // Given the command (64 bytes), its place among all commands received (from 0) and the answer
    // the controller would give, returns the answer to give instead, or nothing to keep it.
    using Fault = std::function<std::optional<Answer> (const Report& command, int index, const Answer& normal)>;

    explicit ControllerSimulator (ControllerPort& device);
    ~ControllerSimulator();

    ControllerSimulator (const ControllerSimulator&) = delete;
    ControllerSimulator& operator= (const ControllerSimulator&) = delete;

    void setFault (Fault fault);

    // How many times the finish command is answered "busy" before "complete".
    void setBusyPolls (int polls);

    // Sends `reports` unasked input reports, one every `interval`, from the next pump on.
    void chatter (int reports, std::chrono::milliseconds interval);

    // Does what is due on the test's thread; call it between rounds of the message loop.
    void pump();

    // When pump() has something to do next (now, for a controller to plug back in); none while it
    // has nothing.
    std::optional<std::chrono::steady_clock::time_point> nextDue() const;

    // `call` is made on the device's thread each time a command has arrived, after it is recorded:
    // a test that waits on the controller wakes then.
    void onCommand (std::function<void()> call);

    // Every command received, in order, without the report number.
    std::vector<Report> commands() const;

    // Forgets the commands received so far (and the device's record of them), for a run too long
    // to keep them all; the firmware stays.
    void forgetCommands();

    // Commands in a readable form: "F0", "F1 2", "F3 2 x3" for three data chunks of section 2.
    static std::vector<std::string> summary (const std::vector<Report>& commands);

    // The bytes of section `section` (1..3) as the data commands delivered them.
    std::vector<unsigned char> firmware (int section) const;

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        Answer answer;
    };

    ControllerPort::Response respond (const Report& written);
    ControllerPort::Response answerCommand (const Report& written);
    // Queues an answer in the order it falls due; called under `mutex`.
    void schedule (const Pending& answer);

    ControllerPort& device;
    mutable std::mutex mutex;
    Fault fault;
    std::function<void()> commandArrived;
    ControllerModel model;
    std::vector<Report> received;
    std::deque<Pending> pending;
    bool replugWhenReleased = false;   // touched on the test's thread only (pump, nextDue)
    int chatterLeft = 0;
    std::chrono::milliseconds chatterInterval { 0 };
    std::chrono::steady_clock::time_point nextChatter;
};
