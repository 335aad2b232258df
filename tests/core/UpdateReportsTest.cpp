// The bytes of every command the controller receives during an update.
#include "UpdateReports.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

namespace
{
    using Report = std::array<unsigned char, UpdateReports::reportSize>;

    // The tests start from a non-zero fill so that a byte the fill functions leave unwritten shows
    // up as a mismatch instead of passing for a zero.
    Report filledWith (unsigned char value)
    {
        Report report;
        report.fill (value);
        return report;
    }
}

TEST (UpdateReports, HeaderCarriesVersionSizesAndDescriptors)
{
    UpdateReports::Header header;
    header.version = 101;
    header.dataSize = 0x012345;
    header.sectionSize[0] = 0x000102;
    header.sectionSize[1] = 0xABCDEF;
    header.sectionSize[2] = 0;
    header.sectionCrc[0] = 0x9DD6;
    header.sectionCrc[1] = 0x31C3;
    header.sectionCrc[2] = 0;
    header.sectionWrite[0] = true;
    header.sectionWrite[1] = false;
    header.sectionWrite[2] = true;

    auto report = filledWith (0xAA);   // whatever the buffer held before is cleared
    UpdateReports::fillHeader (report.data(), header);

    // Sizes and CRCs go low byte first: 0x012345 becomes 45 23 01. Each descriptor takes six
    // bytes: the section number from 1, with 0x80 added when the section is to be written (0x81,
    // but plain 0x02), three of size, two of CRC.
    const std::vector<unsigned char> expected {
        0xF0, 0x00, 0x06, 0x50, 0x45, 0x23, 0x01,
        0x81, 0x02, 0x01, 0x00, 0xD6, 0x9D,
        0x02, 0xEF, 0xCD, 0xAB, 0xC3, 0x31,
        0x83, 0x00, 0x00, 0x00, 0x00, 0x00 };
    // Seven leading bytes and three descriptors of six make 25; the loop below holds the rest of
    // the report to zero.
    EXPECT_EQ (std::vector<unsigned char> (report.begin(), report.begin() + 25), expected);

    for (std::size_t i = 25; i < report.size(); ++i)
        EXPECT_EQ (report[i], 0) << i;
}

TEST (UpdateReports, HeaderVersionIsBinaryNotDecimalDigits)
{
    // The version is shifted left by four bits across the two bytes, high byte first: 999 is
    // 0x3E7, so 0x3E and 0x70, where decimal digits would give 0x99 and 0x90.
    struct Case { int version; unsigned char byte2, byte3; };
    for (const auto c : { Case { 101, 0x06, 0x50 }, Case { 999, 0x3E, 0x70 }, Case { 80, 0x05, 0x00 }, Case { 1, 0x00, 0x10 } })
    {
        Report report;
        UpdateReports::Header header;
        header.version = c.version;
        UpdateReports::fillHeader (report.data(), header);
        EXPECT_EQ (report[2], c.byte2) << c.version;
        EXPECT_EQ (report[3], c.byte3) << c.version;
    }
}

TEST (UpdateReports, BeginAndFinishAreOtherwiseEmpty)
{
    auto begin = filledWith (0x55);
    UpdateReports::fillSectionBegin (begin.data(), 2);
    auto expectedBegin = filledWith (0);
    expectedBegin[0] = 0xF1;
    expectedBegin[1] = 2;
    EXPECT_EQ (begin, expectedBegin);

    auto finish = filledWith (0x55);
    UpdateReports::fillFinish (finish.data());
    auto expectedFinish = filledWith (0);
    expectedFinish[0] = 0xF2;
    EXPECT_EQ (finish, expectedFinish);
}

TEST (UpdateReports, ChunksOf62WithTheLastZeroFilled)
{
    struct Case { std::size_t size; std::size_t chunks; };
    // An empty section needs no chunk, and an exact multiple such as 124 adds no empty one at the
    // end.
    for (const auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 62, 1 }, Case { 124, 2 }, Case { 125, 3 } })
        EXPECT_EQ (UpdateReports::chunkCount (c.size), c.chunks) << c.size;

    std::vector<unsigned char> payload (125);
    // The byte at offset i is i + 1 and never zero, so payload can be told from padding.
    std::iota (payload.begin(), payload.end(), (unsigned char) 1);

    auto report = filledWith (0xEE);
    UpdateReports::fillSectionData (report.data(), 3, payload.data(), payload.size(), 1);
    EXPECT_EQ (report[0], 0xF3);
    EXPECT_EQ (report[1], 3);
    // Chunks count from 0: chunk 1 starts at offset 62, which holds 63, and fills report bytes 2
    // to 63.
    EXPECT_EQ (report[2], 63);
    EXPECT_EQ (report[63], 124);

    // The third chunk holds byte 125 and then 61 zeros, whatever the previous chunk left there.
    UpdateReports::fillSectionData (report.data(), 3, payload.data(), payload.size(), 2);
    EXPECT_EQ (report[2], 125);
    for (std::size_t i = 3; i < report.size(); ++i)
        ASSERT_EQ (report[i], 0) << i;
}

TEST (UpdateReports, DataRepliesAcceptedPerChunk)
{
    // `chunk` counts from 0, so 2 of 3 is the last. 0xF9 is accepted only before the last chunk,
    // 0xFE and 0xFB only for it; a lone chunk counts as last.
    struct Case { unsigned char reply; std::size_t chunk, chunks; bool accepted; };
    const Case cases[] = {
        { 0xF9, 0, 3, true }, { 0xFE, 0, 3, false }, { 0xFB, 1, 3, false },
        { 0xFE, 2, 3, true }, { 0xFB, 2, 3, true }, { 0xF9, 2, 3, false },
        { 0x00, 2, 3, false }, { 0xFE, 0, 1, true }, { 0xF9, 0, 1, false },
    };
    for (const auto c : cases)
        EXPECT_EQ (UpdateReports::acceptsDataReply (c.reply, c.chunk, c.chunks), c.accepted)
            << std::hex << (int) c.reply << " chunk " << c.chunk << " of " << c.chunks;
}
