/*
 * Puts the model behind a port: each full-sized command is recorded, answered by the model or by a
 * fault in its place, and the answer either goes back with the write or waits in a queue sorted by
 * due time. The port's thread comes in through respond, the test's thread through the setters and
 * pump, and the mutex guards what they share. Delayed replies, unplugging and chatter happen only
 * inside pump, so it has to be called repeatedly, with nextDue telling when.
 */
#include "ControllerSimulator.h"

#include "UpdateReports.h"

#include <algorithm>
#include <sstream>

namespace
{
    ControllerSimulator::Report inputReport (unsigned char code, unsigned char percent)
    {
        ControllerSimulator::Report report (UpdateReports::reportSize, 0);
        report[0] = code;
        report[1] = percent;
        return report;
    }
}

ControllerSimulator::ControllerSimulator (ControllerPort& controller) : device (controller)
{
    device.setResponder ([this] (const Report& written) { return respond (written); });
}

ControllerSimulator::~ControllerSimulator()
{
    // The responder holds this object's address, so the port, which must outlive the simulator,
    // gives it up here.
    device.setResponder ({});
}

void ControllerSimulator::setFault (Fault newFault)
{
    const std::lock_guard<std::mutex> guard (mutex);
    fault = std::move (newFault);
}

void ControllerSimulator::setBusyPolls (int polls)
{
    const std::lock_guard<std::mutex> guard (mutex);
    model.setBusyPolls (polls);
}

void ControllerSimulator::chatter (int reports, std::chrono::milliseconds interval)
{
    const std::lock_guard<std::mutex> guard (mutex);
    chatterLeft = reports;
    chatterInterval = interval;
    // The first report is due at once, and a new call replaces whatever chatter was left.
    nextChatter = std::chrono::steady_clock::now();
}

std::vector<ControllerSimulator::Report> ControllerSimulator::commands() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return received;
}

void ControllerSimulator::forgetCommands()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        received.clear();
    }

    // Called after the inner block has released the mutex, since the device may take a lock of its
    // own.
    device.forgetWrittenReports();
}

std::vector<unsigned char> ControllerSimulator::firmware (int number) const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return model.firmware (number);
}

std::vector<std::string> ControllerSimulator::summary (const std::vector<Report>& commands)
{
    std::vector<std::string> lines;
    int run = 0;

    for (std::size_t i = 0; i < commands.size(); ++i)
    {
        std::ostringstream line;
        line << std::hex << std::uppercase << (int) commands[i][0];
        if (commands[i][0] == CMD_SECTION_BEGIN || commands[i][0] == CMD_SECTION_DATA)
            line << " " << (int) commands[i][1];

        if (commands[i][0] == CMD_SECTION_DATA)
        {
            ++run;
            // The run goes on while the next command is data for the same section; only its last
            // chunk writes a line, with the count.
            if (i + 1 < commands.size() && commands[i + 1][0] == CMD_SECTION_DATA && commands[i + 1][1] == commands[i][1])
                continue;
            // The stream is still in hex from the command code, so without std::dec sixteen chunks
            // would read x10.
            line << " x" << std::dec << run;
            run = 0;
        }

        lines.push_back (line.str());
    }

    return lines;
}

ControllerPort::Response ControllerSimulator::respond (const Report& written)
{
    auto response = answerCommand (written);
    std::function<void()> tell;

    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Copied out so that it runs without the mutex, which is not recursive: the callback can
        // then call commands() without deadlock.
        tell = commandArrived;
    }

    if (tell)
        tell();

    return response;
}

ControllerPort::Response ControllerSimulator::answerCommand (const Report& written)
{
    // hidraw hands over the report number first: 0, as the controller numbers no reports.
    if (written.size() != UpdateReports::reportSize + 1 || written[0] != 0)
        return {};

    const Report command (written.begin() + 1, written.end());
    const std::lock_guard<std::mutex> guard (mutex);
    received.push_back (command);

    // A fault sees the model's answer; the model takes the command only when it arrives.
    const auto modelled = model.replyTo (command.data());
    auto answer = modelled.given ? Answer::reply (modelled.code, modelled.percent) : Answer::silence();
    // The fault runs under the mutex, so it must not call the simulator's locking methods. Its
    // index is the place in `received`, which starts at 0 again after forgetCommands.
    if (fault)
        if (auto replaced = fault (command, (int) received.size() - 1, answer))
            answer = *replaced;

    if (answer.kind == Answer::Kind::writeFails)
    {
        // The record is undone and the model left as it was, so a command sent again gets the same
        // index and the same modelled answer.
        received.pop_back();
        return { {}, answer.writeError };
    }

    model.take (command.data());
    const auto now = std::chrono::steady_clock::now();
    ControllerPort::Response response;

    // Goes back with the write itself, and so comes before the reply even when that is delayed.
    if (answer.shortReport.has_value())
        response.replies.push_back (Report { *answer.shortReport });

    // Only an undelayed reply can go back with the write. Late replies wait for pump, and so do
    // unplug and replug even with no delay, because they must happen on the test's thread.
    if (answer.kind == Answer::Kind::reply && answer.delay.count() == 0)
        response.replies.push_back (inputReport (answer.code, answer.percent));
    else if (answer.kind != Answer::Kind::silence)
        schedule ({ now + answer.delay, answer });

    // Timed from the reply, not the command: a delay of 50 ms and a strayDelay of 20 ms make it
    // due after 70 ms. It is sent after a silence too.
    if (answer.strayCode.has_value())
        schedule ({ now + answer.delay + answer.strayDelay, Answer::reply (*answer.strayCode) });

    return response;
}

void ControllerSimulator::schedule (const Pending& answer)
{
    // Answers fall due in the order of their times, not of the commands that caused them; of two
    // due at once, the one given first.
    const auto later = std::upper_bound (pending.begin(), pending.end(), answer.due,
                                         [] (std::chrono::steady_clock::time_point due, const Pending& waiting) { return due < waiting.due; });
    pending.insert (later, answer);
}

std::optional<std::chrono::steady_clock::time_point> ControllerSimulator::nextDue() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    std::optional<std::chrono::steady_clock::time_point> next;

    // The program closing the old node sets no time here, so the answer stays "now" and the caller
    // keeps pumping until it has.
    if (replugWhenReleased)
        next = std::chrono::steady_clock::now();

    if (! pending.empty())
        next = std::min (next.value_or (pending.front().due), pending.front().due);

    if (chatterLeft > 0)
        next = std::min (next.value_or (nextChatter), nextChatter);

    return next;
}

void ControllerSimulator::onCommand (std::function<void()> call)
{
    const std::lock_guard<std::mutex> guard (mutex);
    commandArrived = std::move (call);
}

void ControllerSimulator::pump()
{
    std::vector<Answer> due;
    bool chatterDue = false;

    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto now = std::chrono::steady_clock::now();

        // The queue is sorted by due time, so the first answer still in the future ends the
        // search.
        while (! pending.empty() && pending.front().due <= now)
        {
            due.push_back (pending.front().answer);
            pending.pop_front();
        }

        // At most one report goes out per pump, and the next is timed from now, so missed ones are
        // not caught up: at a 10 ms interval, a pump 35 ms late sends one report and sets the next
        // 10 ms on. A report due while the device is unplugged is used up unsent.
        if (chatterLeft > 0 && nextChatter <= now)
        {
            --chatterLeft;
            nextChatter = now + chatterInterval;
            chatterDue = true;
        }
    }

    // The device's own calls take umockdev's side: never while holding the simulator's lock,
    // which its thread needs to answer.
    if (chatterDue && device.isPlugged())
        device.sendInputReport (inputReport (0x01, 0));

    for (const auto& answer : due)
    {
        // A reply that falls due while the device is unplugged is dropped, not kept for the next
        // plug.
        if (answer.kind == Answer::Kind::reply && device.isPlugged())
            device.sendInputReport (inputReport (answer.code, answer.percent));
        else if (answer.kind == Answer::Kind::unplug || answer.kind == Answer::Kind::replug)
        {
            device.disconnect();
            // The last departure decides: a plain unplug also cancels a replug still waiting.
            replugWhenReleased = answer.kind == Answer::Kind::replug;
        }
    }

    // A new node appears only once the program has closed the old one, as the kernel's would.
    if (replugWhenReleased && device.programLetGo())
    {
        // Cleared before connecting, so a connect that throws is not tried again by the next pump.
        replugWhenReleased = false;
        device.connect();
    }
}
