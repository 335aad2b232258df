#pragma once

// How an input of the exchange fuzzer describes an update: the plan (three section sizes, their
// write flags) and the controller, which answers as a QTX-44 does but for the faults the input
// lists, each met by one command, picked as the fault table picks them: by kind of command, section
// and occurrence. Bytes past the input's end read as 0. Shared by the fuzzer and its seed writer.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ExchangeScript
{
    // Where a fault strikes: one of the quiet check's waits, or the reply to a command.
    enum class Where : std::uint8_t
    {
        quietCheck,
        header,
        begin,
        data,
        finish,
        count
    };

    enum class Kind : std::uint8_t
    {
        reply,             // answers code `a` with percentage `b`
        silence,           // says nothing
        removal,           // leaves the bus
        replug,            // leaves and comes back
        arrival,           // another controller (or this one anew) is found
        writeFails,        // the write fails with errno EIO, ENODEV, EPIPE or ETIMEDOUT (by `a`)
        stopBeforeWrite,   // the user quits while the command is being written
        stopWhileWaiting,  // the user quits while its reply is awaited
        stopInPause,       // the user quits in the pause after a finish poll
        shortFirst,        // a report of one byte (`a`) comes before the answer
        strayAfter,        // an unasked report with code `a` follows the answer
        late,              // the answer comes after `a` / 255 of the time-out; 255 is beyond it
        count
    };

    struct Fault
    {
        Where where = Where::header;
        std::uint8_t section = 0;      // 1..3; 0: any
        std::uint8_t occurrence = 0;   // of the matching commands (or quiet waits), from 0
        Kind kind = Kind::reply;
        std::uint8_t a = 0, b = 0;
    };

    struct Script
    {
        std::uint16_t sectionSize[3] {};   // 0..maxSectionSize
        bool sectionWrite[3] {};
        int busyPolls = 0;                 // finish polls answered "busy" first; 255: for ever
        std::vector<Fault> faults;
    };

    constexpr std::uint16_t maxSectionSize = 400;
    constexpr std::size_t planBytes = 8;
    constexpr std::size_t faultBytes = 6;
    constexpr std::size_t maxFaults = 24;

    inline Script decode (const std::uint8_t* data, std::size_t size)
    {
        auto at = [data, size] (std::size_t index) -> std::uint8_t { return index < size ? data[index] : 0; };
        Script script;

        for (int section = 0; section < 3; ++section)
            script.sectionSize[section] = (std::uint16_t) ((at ((std::size_t) section * 2) | (at ((std::size_t) section * 2 + 1) << 8))
                                                           % (maxSectionSize + 1));

        for (int section = 0; section < 3; ++section)
            script.sectionWrite[section] = (at (6) & (1 << section)) != 0;

        script.busyPolls = at (7);

        for (std::size_t start = planBytes; start < size && script.faults.size() < maxFaults; start += faultBytes)
            script.faults.push_back ({ (Where) (at (start) % (int) Where::count), (std::uint8_t) (at (start + 1) % 4), at (start + 2),
                                       (Kind) (at (start + 3) % (int) Kind::count), at (start + 4), at (start + 5) });

        return script;
    }

    inline std::vector<std::uint8_t> encode (const Script& script)
    {
        std::vector<std::uint8_t> bytes;

        for (const auto size : script.sectionSize)
        {
            bytes.push_back ((std::uint8_t) (size & 0xFF));
            bytes.push_back ((std::uint8_t) (size >> 8));
        }

        bytes.push_back ((std::uint8_t) ((script.sectionWrite[0] ? 1 : 0) | (script.sectionWrite[1] ? 2 : 0) | (script.sectionWrite[2] ? 4 : 0)));
        bytes.push_back ((std::uint8_t) script.busyPolls);

        for (const auto& fault : script.faults)
            bytes.insert (bytes.end(), { (std::uint8_t) fault.where, fault.section, fault.occurrence, (std::uint8_t) fault.kind, fault.a, fault.b });

        return bytes;
    }
}
