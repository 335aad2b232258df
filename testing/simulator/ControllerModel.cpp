/*
 * Plays the controller's half of the update exchange: a header resets the state, data commands
 * fill up to three sections, and finish polls are counted. The reply is computed from the state
 * before a command, and only then does the command change it. Both steps size a chunk through
 * bytesKept, so the progress told matches the bytes stored.
 */
#include "ControllerModel.h"

#include "UpdateReports.h"

#include <algorithm>

namespace
{
    std::uint32_t littleEndian24 (const unsigned char* bytes)
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16);
    }

    ControllerModel::Reply reply (unsigned char code, unsigned char percent = 0) { return { true, code, percent }; }
}

unsigned char ControllerModel::percentOf (std::uint64_t bytes) const
{
    // A total of 0 counts as done, which also avoids dividing by it; otherwise the share is
    // rounded down, so 1500 of 4000 gives 37.
    return (unsigned char) (toWrite == 0 ? 100 : bytes * 100 / toWrite);
}

std::size_t ControllerModel::bytesKept (int number) const
{
    const auto& bytes = sections[number - 1];
    const std::size_t size = sectionSize[number - 1];
    // What the section still lacks, at most one chunk, so padding is dropped: with 95 of 100 bytes
    // held, at most 5 are kept.
    return std::min (size - std::min (bytes.size(), size), UpdateReports::chunkSize);
}

ControllerModel::Reply ControllerModel::answer (const unsigned char* command)
{
    // The reply already counts this command's bytes, so after take the percentage would run a
    // chunk ahead.
    const auto given = replyTo (command);
    take (command);
    return given;
}

ControllerModel::Reply ControllerModel::replyTo (const unsigned char* command) const
{
    switch (command[0])
    {
        case CMD_HEADER:
            return reply (RES_HEADER_OK);

        case CMD_SECTION_BEGIN:
            return reply (RES_OK);

        case CMD_SECTION_DATA:
        {
            const int number = command[1];

            if (number < 1 || number > 3)
                return {};

            const auto kept = bytesKept (number);
            const bool ends = sections[number - 1].size() + kept >= sectionSize[number - 1];
            return reply (ends ? RES_SECTION_END_1 : RES_OK, percentOf (written + kept));
        }

        case CMD_FINISH:
            // With busyPolls 1, the first poll sees 0 and is busy, the second sees 1 and
            // completes.
            return finishPolls < busyPolls ? reply (RES_BUSY, percentOf (written)) : reply (RES_COMPLETE, 100);

        default:
            return {};
    }
}

void ControllerModel::take (const unsigned char* command)
{
    switch (command[0])
    {
        case CMD_HEADER:
            toWrite = written = 0;
            finishPolls = 0;

            for (int index = 0; index < 3; ++index)
            {
                // Descriptors start at bytes 7, 13 and 19. Each size is stored, but only a set top
                // bit adds it to the total behind the percentage.
                const unsigned char* descriptor = command + 7 + 6 * index;
                sectionSize[index] = littleEndian24 (descriptor + 1);
                sections[index].clear();

                if ((descriptor[0] & 0x80) != 0)
                    toWrite += sectionSize[index];
            }

            break;

        case CMD_SECTION_DATA:
            if (const int number = command[1]; number >= 1 && number <= 3)
            {
                const auto kept = bytesKept (number);
                sections[number - 1].insert (sections[number - 1].end(), command + 2, command + 2 + kept);
                written += kept;
            }

            break;

        case CMD_FINISH:
            ++finishPolls;
            break;

        default:
            break;
    }
}
