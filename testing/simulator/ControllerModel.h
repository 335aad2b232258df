#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How a QTX-44 in update mode answers each command of the update exchange: the header, the section
// begins, the data chunks (it keeps the firmware they carry) and the finish polls. Not thread-safe:
// one owner feeds it the commands in order.
class ControllerModel
{
public:
    struct Reply
    {
        bool given = false;          // false: the controller says nothing to this command
        unsigned char code = 0;
        unsigned char percent = 0;
    };

    // The answer to one 64-byte command, which it then takes (see take).
    Reply answer (const unsigned char* command);

    // What it would answer to one 64-byte command, as it stands; it takes nothing.
    Reply replyTo (const unsigned char* command) const;

    // Takes one 64-byte command: a header starts anew, data adds to its section, a finish poll counts.
    void take (const unsigned char* command);

    // How many times the finish command is answered "busy" before "complete".
    void setBusyPolls (int polls) { busyPolls = polls; }

    // The bytes of section `section` (1..3) as the data commands delivered them.
    const std::vector<unsigned char>& firmware (int section) const { return sections[section - 1]; }

private:
    // The share of the bytes to write that `bytes` are.
    unsigned char percentOf (std::uint64_t bytes) const;
    // How many bytes of a data command for section `number` (1..3) it keeps.
    std::size_t bytesKept (int number) const;

    int busyPolls = 0;
    int finishPolls = 0;
    std::vector<unsigned char> sections[3];
    std::uint32_t sectionSize[3] {};
    std::uint64_t toWrite = 0;
    std::uint64_t written = 0;
};
