/*
 * Plays the controller's side of a firmware update on an emulated device, with faults and delays
 * on request. Every report the program writes reaches respond, which records it, works out the
 * normal answer, lets the fault replace it, and either returns the reply at once or queues it. The
 * queue moves only when pump is called, so a test has to call pump repeatedly to get delayed
 * replies, chatter, unplugging and replugging. The mutex guards the state that respond shares with
 * pump, the setters and the getters.
 */
#include "ControllerSimulator.h"

#include "UpdateReports.h"

#include <algorithm>

namespace
{
    std::uint32_t littleEndian24 (const unsigned char* bytes)
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16);
    }

    ControllerSimulator::Report inputReport (unsigned char code, unsigned char percent)
    {
        ControllerSimulator::Report report (UpdateReports::reportSize, 0);
        report[0] = code;
        report[1] = percent;
        return report;
    }
}

ControllerSimulator::ControllerSimulator (EmulatedController& controller) : device (controller)
{
    device.setResponder ([this] (const Report& written) { return respond (written); });
}

ControllerSimulator::~ControllerSimulator()
{
    // The responder holds `this`, so it has to be taken off the device before this object goes; a
    // later write would otherwise call into a destroyed simulator.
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
    busyPolls = polls;
}

void ControllerSimulator::chatter (int reports, std::chrono::milliseconds interval)
{
    const std::lock_guard<std::mutex> guard (mutex);
    chatterLeft = reports;
    chatterInterval = interval;
    // The first report is due at once, so the next pump sends it without waiting for the interval.
    nextChatter = std::chrono::steady_clock::now();
}

std::vector<ControllerSimulator::Report> ControllerSimulator::commands() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return received;
}

// `number` counts from 1, as in the commands, and must be 1 to 3: it is used as an index without a
// check.
std::vector<unsigned char> ControllerSimulator::firmware (int number) const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return section[number - 1];
}

// Runs with the mutex held by respond, and moves the state on as well as choosing the answer.
ControllerSimulator::Answer ControllerSimulator::normalAnswer (const Report& command)
{
    // With nothing to write the progress is 100, which also avoids dividing by zero. With 62 of
    // 125 bytes written it is 6200 / 125, cut to 49.
    const auto percent = [this] { return (unsigned char) (toWrite == 0 ? 100 : written * 100 / toWrite); };

    switch (command[0])
    {
        case CMD_HEADER:
            toWrite = written = 0;
            for (int index = 0; index < 3; ++index)
            {
                // The descriptors start at byte 7, six bytes each, so index 1 starts at byte 13.
                // The size follows the first byte, whose 0x80 bit marks a section that counts
                // towards toWrite.
                const unsigned char* descriptor = command.data() + 7 + 6 * index;
                sectionSize[index] = littleEndian24 (descriptor + 1);
                section[index].clear();
                if ((descriptor[0] & 0x80) != 0)
                    toWrite += sectionSize[index];
            }
            return Answer::reply (RES_HEADER_OK);

        case CMD_SECTION_BEGIN:
            return Answer::reply (RES_OK);

        case CMD_SECTION_DATA:
        {
            const int number = command[1];
            if (number < 1 || number > 3)
                return Answer::silence();

            auto& bytes = section[number - 1];
            // The inner min keeps the unsigned subtraction from wrapping below zero. Capping the
            // count by what remains leaves the last chunk's zero filling out: of 125 bytes, two
            // chunks store 124 and the third adds one.
            const auto remaining = sectionSize[number - 1] - std::min<std::size_t> (bytes.size(), sectionSize[number - 1]);
            const auto count = std::min<std::size_t> (remaining, UpdateReports::chunkSize);
            bytes.insert (bytes.end(), command.begin() + 2, command.begin() + 2 + (std::ptrdiff_t) count);
            written += count;
            return Answer::reply (bytes.size() >= sectionSize[number - 1] ? RES_SECTION_END_1 : RES_OK, percent());
        }

        case CMD_FINISH:
            // With finishPolls at 0 and busyPolls at 2, the first two polls get RES_BUSY and the
            // third RES_COMPLETE. A new header does not restart the count.
            return finishPolls++ < busyPolls ? Answer::reply (RES_BUSY, percent()) : Answer::reply (RES_COMPLETE, 100);

        default:
            return Answer::silence();
    }
}

std::vector<ControllerSimulator::Report> ControllerSimulator::respond (const Report& written)
{
    // hidraw hands over the report number first: 0, as the controller numbers no reports.
    if (written.size() != UpdateReports::reportSize + 1 || written[0] != 0)
        return {};

    const Report command (written.begin() + 1, written.end());
    const std::lock_guard<std::mutex> guard (mutex);
    received.push_back (command);

    auto answer = normalAnswer (command);
    // The fault gets the command's index, counted from 0 over all commands received. normalAnswer
    // has already stored the data by now, so a fault changes only what is answered. It runs under
    // the mutex, which is not recursive: it must not call this object's locking methods, such as
    // commands().
    if (fault)
        if (auto replaced = fault (command, (int) received.size() - 1, answer))
            answer = *replaced;

    if (answer.kind == Answer::Kind::reply && answer.delay.count() == 0)
        return { inputReport (answer.code, answer.percent) };

    // Unplugging and replugging are queued even without a delay, so that pump carries them out and
    // not the thread that is delivering the write.
    if (answer.kind != Answer::Kind::silence)
        pending.push_back ({ std::chrono::steady_clock::now() + answer.delay, answer });

    return {};
}

void ControllerSimulator::pump()
{
    std::vector<Answer> due;
    bool chatterDue = false;

    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto now = std::chrono::steady_clock::now();

        // Only the front is examined, so answers leave in the order they were queued: one due in
        // 100 ms waits behind an earlier one due in 500 ms.
        while (! pending.empty() && pending.front().due <= now)
        {
            due.push_back (pending.front().answer);
            pending.pop_front();
        }

        if (chatterLeft > 0 && nextChatter <= now)
        {
            --chatterLeft;
            // Counted from now and not from the previous due time, so a late pump sends one report
            // and does not catch up on those missed.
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
        if (answer.kind == Answer::Kind::reply && device.isPlugged())
            device.sendInputReport (inputReport (answer.code, answer.percent));
        else if (answer.kind == Answer::Kind::unplug || answer.kind == Answer::Kind::replug)
        {
            device.unplug();
            replugWhenReleased = answer.kind == Answer::Kind::replug;
        }
    }

    // A new node appears only once the program has closed the old one, as the kernel's would.
    if (replugWhenReleased && device.programHandles() == 0)
    {
        replugWhenReleased = false;
        device.plug();
    }
}
