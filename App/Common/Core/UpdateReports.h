#pragma once

#include <cstddef>
#include <cstdint>

// The reports of the update exchange with the controller: 64 bytes each way, one command and one
// reply at a time. Byte 0 of a command names it; byte 0 of a reply is its code, byte 1 a percentage.
enum CommandCode : unsigned char
{
    CMD_HEADER = 0xF0,
    CMD_SECTION_BEGIN = 0xF1,
    CMD_FINISH = 0xF2,
    CMD_SECTION_DATA = 0xF3
};

enum ReplyCode : unsigned char
{
    RES_BUSY = 0xF7,
    RES_HEADER_OK = 0xF8,
    RES_OK = 0xF9,
    RES_SECTION_END_2 = 0xFB,
    RES_COMPLETE = 0xFC,
    RES_SECTION_END_1 = 0xFE
};

namespace UpdateReports
{
    constexpr std::size_t reportSize = 64;
    constexpr std::size_t chunkSize = 62;        // payload bytes in one CMD_SECTION_DATA
    constexpr int numSections = 3;

    struct Header
    {
        int version = 0;                          // 101 for 1.01, sent as a binary number
        std::uint32_t dataSize = 0;               // total payload, sent in 24 bits
        std::uint32_t sectionSize[numSections] {};
        std::uint16_t sectionCrc[numSections] {};
        bool sectionWrite[numSections] {};
    };

    // Each fills a whole report, clearing what it does not set. Sections are numbered from 1.
    void fillHeader (unsigned char* report, const Header& header);
    void fillSectionBegin (unsigned char* report, int section);
    void fillFinish (unsigned char* report);

    // CMD_SECTION_DATA with chunk `chunk` of a payload of `size` bytes; a last, partial chunk is
    // followed by zeros.
    void fillSectionData (unsigned char* report, int section, const unsigned char* payload, std::size_t size, std::size_t chunk);

    std::size_t chunkCount (std::size_t size);

    // Whether `reply` may answer the data chunk `chunk` of `chunks`.
    bool acceptsDataReply (unsigned char reply, std::size_t chunk, std::size_t chunks);
}
