/*
 * Fills the 64-byte command reports and judges the replies to data chunks. The fill functions
 * write into a buffer the caller owns and reuses, so each one overwrites or clears all 64 bytes.
 * chunkCount, fillSectionData and acceptsDataReply share one numbering: chunks count from 0 while
 * sections count from 1.
 */
#include "UpdateReports.h"

#include <algorithm>
#include <cstring>

namespace UpdateReports
{
namespace
{
    void putLittleEndian24 (unsigned char* out, std::uint32_t value)
    {
        out[0] = (unsigned char) (value & 0xFF);
        out[1] = (unsigned char) ((value >> 8) & 0xFF);
        out[2] = (unsigned char) ((value >> 16) & 0xFF);
    }
}

void fillHeader (unsigned char* report, const Header& header)
{
    std::memset (report, 0, reportSize);
    report[0] = CMD_HEADER;
    // The low 12 bits of the version lie left-aligned in two bytes: 101 (0x065) becomes 0x06,
    // 0x50.
    report[2] = (unsigned char) ((header.version >> 4) & 0xFF);
    report[3] = (unsigned char) ((header.version & 0x0F) << 4);
    putLittleEndian24 (report + 4, header.dataSize);

    for (int index = 0; index < numSections; ++index)
    {
        // The six-byte descriptors follow the total size and fill bytes 7 to 24; section 2, when
        // written, starts with 0x82.
        unsigned char* descriptor = report + 7 + 6 * index;
        descriptor[0] = (unsigned char) ((index + 1) | (header.sectionWrite[index] ? 0x80 : 0x00));
        putLittleEndian24 (descriptor + 1, header.sectionSize[index]);
        descriptor[4] = (unsigned char) (header.sectionCrc[index] & 0xFF);
        descriptor[5] = (unsigned char) (header.sectionCrc[index] >> 8);
    }
}

void fillSectionBegin (unsigned char* report, int section)
{
    std::memset (report, 0, reportSize);
    report[0] = CMD_SECTION_BEGIN;
    report[1] = (unsigned char) section;
}

void fillFinish (unsigned char* report)
{
    std::memset (report, 0, reportSize);
    report[0] = CMD_FINISH;
}

void fillSectionData (unsigned char* report, int section, const unsigned char* payload, std::size_t size, std::size_t chunk)
{
    report[0] = CMD_SECTION_DATA;
    report[1] = (unsigned char) section;

    const std::size_t start = chunk * chunkSize;
    // The comparison comes first because `size - start` is unsigned and would wrap for a chunk
    // past the end.
    const std::size_t count = start < size ? std::min (chunkSize, size - start) : 0;

    if (count > 0)
        std::memcpy (report + 2, payload + start, count);

    std::memset (report + 2 + count, 0, chunkSize - count);
}

std::size_t chunkCount (std::size_t size)
{
    // 125 bytes give 2 full chunks and 1 partial, so 3; an empty payload gives 0.
    return size / chunkSize + (size % chunkSize != 0 ? 1 : 0);
}

bool acceptsDataReply (unsigned char reply, std::size_t chunk, std::size_t chunks)
{
    if (chunk + 1 < chunks)
        return reply == RES_OK;

    return reply == RES_SECTION_END_1 || reply == RES_SECTION_END_2;
}
}
