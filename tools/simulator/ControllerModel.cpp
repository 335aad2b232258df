/*
 * Plays the controller's end of the update exchange in memory. Each call to answer() takes one
 * command, updates the counters and section buffers, and returns the reply. A header sets the
 * sizes that later data commands are measured against, so it has to come first, and another header
 * starts the exchange over.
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

unsigned char ControllerModel::percentWritten() const
{
    // With nothing to write the answer is 100, which also avoids dividing by zero. The division
    // rounds down: 1 of 3 bytes gives 33.
    return (unsigned char) (toWrite == 0 ? 100 : written * 100 / toWrite);
}

ControllerModel::Reply ControllerModel::answer (const unsigned char* command)
{
    switch (command[0])
    {
        case CMD_HEADER:
            toWrite = written = 0;
            finishPolls = 0;

            for (int index = 0; index < 3; ++index)
            {
                // Descriptors are 6 bytes apart from byte 7, at 7, 13 and 19; the flag byte comes
                // first, then the 3-byte size.
                const unsigned char* descriptor = command + 7 + 6 * index;
                sectionSize[index] = littleEndian24 (descriptor + 1);
                sections[index].clear();

                if ((descriptor[0] & 0x80) != 0)
                    toWrite += sectionSize[index];
            }

            return reply (RES_HEADER_OK);

        case CMD_SECTION_BEGIN:
            return reply (RES_OK);

        case CMD_SECTION_DATA:
        {
            const int number = command[1];

            if (number < 1 || number > 3)
                return {};

            auto& bytes = sections[number - 1];
            const std::size_t size = sectionSize[number - 1];
            // Takes no more than the section still lacks: with 90 of 100 bytes held, 10 are taken
            // and the rest of the report is ignored. The inner min keeps the unsigned subtraction
            // from wrapping.
            const auto count = std::min (size - std::min (bytes.size(), size), UpdateReports::chunkSize);
            bytes.insert (bytes.end(), command + 2, command + 2 + count);
            written += count;
            return reply (bytes.size() >= size ? RES_SECTION_END_1 : RES_OK, percentWritten());
        }

        case CMD_FINISH:
            // The count goes up after the comparison, so with busyPolls at 2 the first two polls
            // are told busy and the third complete.
            return finishPolls++ < busyPolls ? reply (RES_BUSY, percentWritten()) : reply (RES_COMPLETE, 100);

        default:
            return {};
    }
}
