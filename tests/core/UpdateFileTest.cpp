/*
 * Runs the update-file check on files built in memory and on disk, and compares its verdict, its
 * message and the fields it fills with known values. Most tests start from smallFile() or build(),
 * damage or extend the bytes at offsets found with sectionStart(), and pass them to the check
 * through checkBytes() or checkPrefix(). Where it matters which fields the check wrote, the
 * Sections start as sentinels() and are judged by expectUntouched() and expectSmallSection(). The
 * remaining tests cover the CRC, the small field parsers and the layout arithmetic directly.
 * Sections are counted from 0 in the helpers here but from 1 in the failure messages.
 */
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{
    using Bytes = std::vector<unsigned char>;
    using UpdateFile::CheckResult;
    using UpdateFile::Sections;

    // The trailing space is part of the name: seven characters, followed by the literal's
    // terminating zero. "QTX-44X" and "QTX-44_" must be refused because of that last character.
    const unsigned char model[] = "QTX-44 ";

    // The sum is cut to a byte, so seed 0x80 gives 0x80, 0xA5, 0xCA and so on. As 37 is odd, any
    // 256 consecutive bytes hold each value once, and a shifted or shortened read changes the
    // CRC's input.
    Bytes payloadOf (std::size_t size, unsigned char seed)
    {
        Bytes payload (size);
        for (std::size_t i = 0; i < size; ++i)
            payload[i] = (unsigned char) (seed + i * 37);
        return payload;
    }

    // Section i is filled from seed 0x80 + i, so equal sizes still give different payloads.
    // expectSmallSection() rebuilds the payloads from the same seeds, so the two must change
    // together.
    Bytes build (const std::array<std::size_t, 3>& sizes, const std::string& version = "101",
                 const std::array<std::string, 3>& codes = { "00A1", "0B02", "C003" })
    {
        std::array<UpdateFileBuilder::Section, 3> sections;
        // `i != 1` is the write mark: sections 1 and 3 are to be written, section 2 is not, which
        // is what smallWrites expects.
        for (std::size_t i = 0; i < 3; ++i)
            sections[i] = { payloadOf (sizes[i], (unsigned char) (0x80 + i)), i != 1, codes[i] };
        return UpdateFileBuilder::build (version, sections);
    }

    // Payloads of 1, 2 and 3 bytes under codes 00A1, 0B02 and C003; the middle one not to be written.
    Bytes smallFile() { return build ({ 1, 2, 3 }); }

    // What the check must report for each section of smallFile().
    constexpr std::uint16_t smallCodes[3] { 0x00A1, 0x0B02, 0xC003 };
    constexpr std::uint8_t smallWrites[3] { 1, 0, 1 };
    // These follow the sizes in smallFile(). The tests also use them to find a section's CRC,
    // which starts this many bytes after its payload does.
    constexpr std::int32_t smallSizes[3] { 1, 2, 3 };

    // The check runs on a heap block of exactly `length` bytes, so AddressSanitizer reports any
    // read past the end.
    CheckResult checkPrefix (const Bytes& file, std::size_t length, Sections& sections)
    {
        // A length of 0 is allowed: new[] then gives a non-null pointer to no bytes, so even a
        // one-byte read is out of bounds.
        std::unique_ptr<unsigned char[]> copy (new unsigned char[length]);
        std::copy_n (file.begin(), length, copy.get());
        return UpdateFile::check (copy.get(), length, model, sections);
    }

    CheckResult checkBytes (const Bytes& file, Sections& sections) { return checkPrefix (file, file.size(), sections); }

    // For tests that look at the result alone; the section fields are filled and dropped.
    CheckResult checkBytes (const Bytes& file)
    {
        Sections sections;
        return checkBytes (file, sections);
    }

    // Offset of a section's header, found by following the size fields of a well-formed file.
    std::size_t sectionStart (const Bytes& file, int section)
    {
        // With a 36-byte file header, 36-byte section headers and 2-byte CRCs, the sections of
        // smallFile() start at 36, 75 and 115, and the file ends at 156.
        std::size_t start = UpdateFile::fileHeaderSize;
        for (int i = 0; i < section; ++i)
        {
            // The size is stored least significant byte first, so the loop takes the highest byte
            // first and shifts it up. Bytes 02 00 00 00 give 2.
            std::uint32_t size = 0;
            for (int byte = 3; byte >= 0; --byte)
                size = (size << 8) | file[start + UpdateFile::sizeOffset + (std::size_t) byte];
            start += UpdateFile::sectionHeaderSize + size + UpdateFile::crcSize;
        }
        return start;
    }

    // The start depends on the size fields of the sections before this one, so they must still be
    // true when this is called. After the patch, sectionStart() can no longer be used for later
    // sections of the same file.
    void patchSize (Bytes& file, int section, std::uint32_t size)
    {
        const auto at = sectionStart (file, section) + UpdateFile::sizeOffset;
        for (std::size_t byte = 0; byte < 4; ++byte)
            file[at + byte] = (unsigned char) (size >> (8 * byte));
    }

    // Values no check would ever write, so that a field left alone is told from one written.
    Sections sentinels()
    {
        Sections sections;
        for (int i = 0; i < 3; ++i)
        {
            // expectUntouched() repeats these four values; change them in both places. The write
            // mark 0xEE is neither 0 nor 1, and the size is negative, which no accepted section
            // has.
            sections.sectionCode[i] = 0xBEEF;
            sections.sectionWrite[i] = 0xEE;
            sections.sectionSize[i] = -12345;
            sections.sectionCrc[i] = 0xDEAD;
        }
        return sections;
    }

    // Expects sections that began as sentinels(); `section` counts from 0, while the trace shows
    // it from 1 as the failure messages do.
    void expectUntouched (const Sections& sections, int section)
    {
        SCOPED_TRACE ("section " + std::to_string (section + 1));
        EXPECT_EQ (sections.sectionCode[section], 0xBEEF);
        EXPECT_EQ (sections.sectionWrite[section], 0xEE);
        EXPECT_EQ (sections.sectionSize[section], -12345);
        EXPECT_EQ (sections.sectionCrc[section], 0xDEAD);
    }

    void expectSmallSection (const Sections& sections, int section)
    {
        SCOPED_TRACE ("section " + std::to_string (section + 1));
        // The expected CRC is worked out from a rebuilt payload rather than read from the file, so
        // a wrong CRC in the built file would show here as well.
        const auto payload = payloadOf ((std::size_t) smallSizes[section], (unsigned char) (0x80 + section));
        EXPECT_EQ (sections.sectionCode[section], smallCodes[section]);
        EXPECT_EQ (sections.sectionWrite[section], smallWrites[section]);
        EXPECT_EQ (sections.sectionSize[section], smallSizes[section]);
        EXPECT_EQ (sections.sectionCrc[section], UpdateFile::calcCRC (payload.data(), (int) payload.size()));
    }

    // A name in the test's temporary folder that no other run takes.
    std::string uniquePath (const char* kind)
    {
        // Static, so the generator is seeded once per process and each call draws the next number.
        // Seeding from random_device keeps parallel runs in the same folder apart.
        static std::mt19937_64 names { std::random_device {}() };
        return ::testing::TempDir() + "qtx-updfile-" + kind + "-" + std::to_string (names());
    }

    // Owns a path, not an open file: nothing exists on disk until write() is called, and the
    // destructor removes whatever is there. resize() needs a file that write() has made.
    class TempFile
    {
    public:
        ~TempFile()
        {
            std::error_code ignored;
            // The overload with an error code doesn't throw for a failed removal, which matters in
            // a destructor; a file that was never written is no error either.
            std::filesystem::remove (path, ignored);
        }

        bool write (const Bytes& bytes) const
        {
            std::ofstream out (path, std::ios::binary | std::ios::trunc);
            out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
            // The stream buffers, so a full disk may show only when the bytes are pushed out.
            // Flushing before the state is read makes such a failure part of the answer.
            return static_cast<bool> (out.flush());
        }

        // A longer file ends in a hole that costs no disk.
        bool resize (std::uintmax_t length) const
        {
            std::error_code error;
            // Extending fills with zero bytes, which the check sees as trailing payload; the
            // sections written before stay as they were.
            std::filesystem::resize_file (path, length, error);
            return ! error;
        }

        const std::string path = uniquePath ("file");
    };
}

TEST (UpdateFileCrc, CheckValues)
{
    Bytes allBytes (256);
    for (int i = 0; i < 256; ++i)
        allBytes[(std::size_t) i] = (unsigned char) i;

    // These are CRC-16/XMODEM values, 0x31C3 being that CRC's check value for "123456789". The
    // empty case may pass a null pointer, since an empty vector's data() can be null, so length 0
    // must read nothing.
    const struct { Bytes data; std::uint16_t crc; } cases[] {
        { {}, 0x0000 },
        { { 'a', 'b', 'c' }, 0x9DD6 },
        { { '1', '2', '3', '4', '5', '6', '7', '8', '9' }, 0x31C3 },
        { { 0xFF }, 0x1EF0 },      // a byte with its top bit set
        { allBytes, 0x7E55 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateFile::calcCRC (c.data.data(), (int) c.data.size()), c.crc) << c.data.size() << " bytes";

    // The length is signed: a negative one counts as empty and gives 0, rather than becoming a
    // huge unsigned count.
    EXPECT_EQ (UpdateFile::calcCRC (allBytes.data(), -1), 0);
}

// The table form against the bit-serial reference on random data: every length up to a few
// hundred, and starts at every alignment, so that each tail of the eight-byte steps is met.
TEST (UpdateFileCrc, TableFormEqualsTheBitSerialForm)
{
    // A fixed seed repeats the same bytes on every run with the same C library, so a failure can
    // be reproduced.
    std::srand (44);
    Bytes data (4096 + 8);
    for (auto& byte : data)
        byte = (unsigned char) std::rand();

    // ASSERT rather than EXPECT: one broken table entry would otherwise report up to 2408
    // failures, 301 lengths at 8 starts.
    for (int length = 0; length <= 300; ++length)
        for (std::size_t start = 0; start < 8; ++start)
            ASSERT_EQ (UpdateFile::calcCRC (data.data() + start, length), UpdateFile::calcCRCBitSerial (data.data() + start, length))
                << length << " bytes from " << start;

    // 4096 is 512 whole eight-byte steps with no tail, longer than anything the loop above
    // reaches.
    EXPECT_EQ (UpdateFile::calcCRC (data.data(), 4096), UpdateFile::calcCRCBitSerial (data.data(), 4096));
}

TEST (UpdateFileCrc, DataFollowedByItsCrcLeavesNoRemainder)
{
    for (std::size_t length : { 1u, 2u, 7u, 64u, 1000u })
    {
        auto data = payloadOf (length, (unsigned char) length);
        const auto crc = UpdateFile::calcCRC (data.data(), (int) data.size());
        // The high byte goes first, the order in which this CRC takes in its bits. "abc" has CRC
        // 0x9DD6, so "abc" followed by 9D D6 gives 0. That also shows that nothing is XORed into
        // the final value.
        data.push_back ((unsigned char) (crc >> 8));
        data.push_back ((unsigned char) (crc & 0xFF));
        EXPECT_EQ (UpdateFile::calcCRC (data.data(), (int) data.size()), 0) << length << " bytes";
    }
}

TEST (UpdateFileFields, HexDigitValues)
{
    // Anything that isn't a hex digit counts as 0 instead of being an error. The cases include the
    // neighbours of each range ('/', ':', '@', 'G', '`', 'g') and digits with the top bit set,
    // which a signed char would turn negative.
    const struct { unsigned char ch; unsigned char value; } cases[] {
        { '0', 0 }, { '9', 9 }, { 'a', 10 }, { 'f', 15 }, { 'A', 10 }, { 'F', 15 },
        { 'g', 0 }, { 'G', 0 }, { 'z', 0 }, { 'Z', 0 }, { '/', 0 }, { ':', 0 }, { '@', 0 }, { '`', 0 },
        { ' ', 0 }, { 0x00, 0 }, { 'A' + 0x80, 0 }, { '1' + 0x80, 0 }, { 0xFF, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateFile::ConvertAsciiToHex (c.ch), c.value) << "character " << (int) c.ch;

    // 0-9, a-f and A-F, and not one other byte.
    int nonZero = 0;
    for (int ch = 0; ch < 256; ++ch)
        nonZero += UpdateFile::ConvertAsciiToHex ((unsigned char) ch) != 0 ? 1 : 0;
    // Nine digits from 1 to 9, six lower-case and six upper-case letters make 21. '0' is valid too
    // but gives 0, so it isn't in the count.
    EXPECT_EQ (nonZero, 21);
}

TEST (UpdateFileFields, SectionCodesAreReadMostSignificantDigitFirst)
{
    // A character that is no hex digit keeps its place and counts as 0: "12G4" is 1, 2, 0, 4, so
    // 0x1204, and "zz-1" is 0x0001.
    const struct { const char* text; std::uint16_t code; } cases[] {
        { "1a2F", 0x1A2F }, { "12G4", 0x1204 }, { "0000", 0x0000 }, { "ffff", 0xFFFF },
        { "FFFF", 0xFFFF }, { "9AbC", 0x9ABC }, { "zz-1", 0x0001 }, { "F000", 0xF000 },
    };

    for (const auto& c : cases)
        for (int section = 0; section < 3; ++section)
        {
            // The other two codes stay 0, so a code read from the wrong header or stored in the
            // wrong slot is seen.
            std::array<std::string, 3> codes { "0000", "0000", "0000" };
            codes[(std::size_t) section] = c.text;
            Sections sections;
            const auto result = checkBytes (build ({ 1, 2, 3 }, "101", codes), sections);

            EXPECT_TRUE (UpdateFile::isUsable (result));
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (sections.sectionCode[i], i == section ? c.code : 0) << c.text << " in section " << section + 1;
        }
}

TEST (UpdateFileFields, VersionDigitsCountFromTheirByteMinusZero)
{
    // Only digits are a version to show; the others count all the same.
    const struct { const char* digits; int version; bool inDigits; } cases[] {
        { "101", 101, true }, { "000", 0, true }, { "001", 1, true }, { "999", 999, true }, { "1.0", 80, false },
        { "0/9", -1, false }, { "/00", -100, false }, { "A00", 1700, false }, { "10:", 110, false },
    };

    for (const auto& c : cases)
    {
        // The sections are well formed and hold 6 payload bytes, so the version alone decides
        // whether the file is usable.
        const auto result = checkBytes (build ({ 1, 2, 3 }, c.digits));
        // Each byte minus '0' is weighted by 100, 10 and 1, without a range check. "1.0" is 100 -
        // 20 + 0 = 80, "0/9" is 0 - 10 + 9 = -1, and "A00" is 17 * 100 = 1700.
        EXPECT_EQ (result.version, c.version) << c.digits;
        EXPECT_EQ (result.versionInDigits, c.inDigits) << c.digits;
        // Usable asks for a version above 0, not for digits: "1.0" passes with 80 though
        // versionInDigits is false, while "000" is all digits and is refused.
        EXPECT_EQ (UpdateFile::isUsable (result), c.version > 0) << c.digits;
        EXPECT_EQ (result.failure.empty(), c.version > 0) << c.digits;
    }
}

TEST (UpdateFileFields, OnlyAnUpperCaseYMarksASectionToBeWritten)
{
    const struct { unsigned char flag; std::uint8_t write; } cases[] {
        { 'Y', 1 }, { 'y', 0 }, { 'N', 0 }, { ' ', 0 }, { 0x00, 0 }, { 'Y' + 0x80, 0 },
    };

    for (const auto& c : cases)
        for (int section = 0; section < 3; ++section)
        {
            // The other sections carry the opposite answer, so a flag read from the wrong header shows.
            auto file = smallFile();
            // The flags are patched after the CRCs were built, yet the file stays usable below:
            // the CRC covers the payload, not the section header.
            for (int i = 0; i < 3; ++i)
                file[sectionStart (file, i) + UpdateFile::writeFlagOffset] = i == section ? c.flag : (c.write ? 'N' : 'Y');

            Sections sections;
            EXPECT_TRUE (UpdateFile::isUsable (checkBytes (file, sections)));
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (sections.sectionWrite[i], i == section ? c.write : 1 - c.write)
                    << "flag " << (int) c.flag << " in section " << section + 1 << ", looking at section " << i + 1;
        }
}

TEST (UpdateFileSections, ModelNameIsComparedByteForByte)
{
    // Each name has seven characters, the length of the real one. The explicit length 7 is needed
    // for the name with a zero byte: without it the string would stop at six characters, and
    // copying it would leave the correct name in place.
    const std::string wrongNames[] { "QTX-44X", "QTX-44_", std::string ("QTX-44\0", 7), "qtx-44 ", "QTX-45 ", " QTX-44" };

    for (int section = 0; section < 3; ++section)
        for (const auto& name : wrongNames)
        {
            auto file = smallFile();
            std::copy (name.begin(), name.end(), file.begin() + (long) sectionStart (file, section));

            auto sections = sentinels();
            const auto result = checkBytes (file, sections);

            EXPECT_FALSE (UpdateFile::isUsable (result));
            EXPECT_EQ (result.payloadSize, 0);
            // The version comes from the file header, so it is reported even when the first
            // section is refused.
            EXPECT_EQ (result.version, 101);
            EXPECT_EQ (result.failure, "section " + std::to_string (section + 1) + ": model name differs");
            // A section counts as examined once its name has matched. A wrong name in the second
            // section therefore gives 1, and the loop below starts at that section itself, as none
            // of its fields may be written.
            EXPECT_EQ (result.sectionsExamined, section);
            for (int i = section; i < 3; ++i)
                expectUntouched (sections, i);
        }
}

TEST (UpdateFileSections, TrailingBytesCountAsPayload)
{
    // The payload size is the file length less 150 bytes of headers and CRCs: 1 + 2 + 3 + 10 gives
    // 16. Three empty sections with one trailing byte are usable with a payload of 1; without that
    // byte there is nothing to send.
    const struct { std::array<std::size_t, 3> sizes; std::size_t trailing; int payloadSize; } cases[] {
        { { 1, 2, 3 }, 10, 16 },
        { { 1, 2, 3 }, 0, 6 },
        { { 0, 5, 0 }, 0, 5 },
        { { 0, 0, 0 }, 1, 1 },
        { { 0, 0, 0 }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        auto file = build (c.sizes);
        file.resize (file.size() + c.trailing, 0x5A);
        const auto result = checkBytes (file);

        EXPECT_EQ (result.payloadSize, c.payloadSize) << c.trailing << " trailing bytes";
        EXPECT_EQ (UpdateFile::isUsable (result), c.payloadSize > 0);
        // An empty payload is judged after the sections, so all three are examined even then.
        EXPECT_EQ (result.sectionsExamined, 3);
    }

    EXPECT_EQ (checkBytes (build ({ 0, 0, 0 })).failure, "no payload");
}

// Whatever breaks a section ends the check there: the sections before it are reported, those after
// it keep what the caller put in.
TEST (UpdateFileSections, FirstDamagedSectionEndsTheCheck)
{
    // Unscoped, so that a value converts to the number std::to_string prints in the trace.
    enum Damage { payloadByte, crcLowByte, crcHighByte, modelByte };

    for (int section = 0; section < 3; ++section)
        for (Damage damage : { payloadByte, crcLowByte, crcHighByte, modelByte })
        {
            auto file = smallFile();
            const auto start = sectionStart (file, section);
            const auto payload = start + UpdateFile::sectionHeaderSize;
            const auto crc = payload + (std::size_t) smallSizes[section];
            // One bit is flipped, which a CRC is sure to detect. In the second section (start 75)
            // the byte hit is 111 for the payload, 113 or 114 for the CRC, and 78 for the model
            // name.
            file[damage == payloadByte ? payload : damage == crcLowByte ? crc : damage == crcHighByte ? crc + 1 : start + 3] ^= 0x01;

            auto sections = sentinels();
            const auto result = checkBytes (file, sections);
            SCOPED_TRACE ("damage " + std::to_string (damage) + " in section " + std::to_string (section + 1));

            EXPECT_FALSE (UpdateFile::isUsable (result));
            EXPECT_EQ (result.payloadSize, 0);
            EXPECT_EQ (result.version, 101);
            EXPECT_EQ (result.failure, "section " + std::to_string (section + 1)
                                           + (damage == modelByte ? ": model name differs" : ": CRC differs"));

            for (int i = 0; i < section; ++i)
                expectSmallSection (sections, i);

            // The name is compared before any field is written, so a wrong one leaves the section
            // untouched. A CRC can fail only after size and CRC are known, so those are already
            // filled in and show the mismatch.
            if (damage == modelByte)
                expectUntouched (sections, section);
            else
            {
                EXPECT_EQ (sections.sectionSize[section], smallSizes[section]);
                EXPECT_NE (sections.sectionCrc[section], result.storedCrc[section]);
            }

            for (int i = section + 1; i < 3; ++i)
                expectUntouched (sections, i);
        }
}

TEST (UpdateFileSections, EveryTruncationIsRefused)
{
    const auto file = smallFile();

    // Covers the 156-byte file cut to each length from 0 to 155, so every field and every boundary
    // between sections is cut through once.
    for (std::size_t length = 0; length < file.size(); ++length)
    {
        Sections sections;
        const auto result = checkPrefix (file, length, sections);
        EXPECT_FALSE (UpdateFile::isUsable (result)) << length << " bytes";
        EXPECT_EQ (result.payloadSize, 0) << length << " bytes";
        // The version needs the complete file header: -1 below 36 bytes, 101 from there on
        // although the sections are incomplete.
        EXPECT_EQ (result.version, length < UpdateFile::fileHeaderSize ? -1 : 101) << length << " bytes";
        EXPECT_FALSE (result.failure.empty()) << length << " bytes";
    }

    Sections sections;
    const auto whole = checkBytes (file, sections);
    EXPECT_TRUE (UpdateFile::isUsable (whole));
    EXPECT_EQ (whole.payloadSize, 6);
    EXPECT_TRUE (whole.failure.empty());
    for (int i = 0; i < 3; ++i)
        expectSmallSection (sections, i);
}

// The sizes a file claims are never trusted: near 2^32 they must neither wrap a bound nor lead the
// check outside the file.
TEST (UpdateFileSections, ClaimedSizesBeyondTheFileAreRefused)
{
    // A trailing byte, so that no claimed size below is the true one.
    auto file = smallFile();
    // The third section has its payload at 151 and now 6 bytes of room, so room - 2 claims 4 bytes
    // where the true size is 3. Without the extra byte that claim would be 3 and the file would
    // pass.
    file.push_back (0x5A);

    for (int section = 0; section < 3; ++section)
    {
        const auto payloadStart = sectionStart (file, section) + UpdateFile::sectionHeaderSize;
        const auto room = (std::uint32_t) (file.size() - payloadStart);   // payload and CRC

        // Each size aims at one bound. In 32 bits 0xFFFFFFFE plus the 2-byte CRC wraps to 0, and
        // so does 0xFFFFFFDC plus the 36-byte header. 0x01000000 is the first size over 24 bits;
        // 0x00FFFFFF still fits them, so the file's length has to refuse it.
        const struct { std::uint32_t size; const char* failure; } cases[] {
            { 0xFFFFFFFF, "size does not fit in 24 bits" },
            { 0xFFFFFFFE, "size does not fit in 24 bits" },
            { 0xFFFFFFDC, "size does not fit in 24 bits" },   // minus a section header
            { 0x80000000, "size does not fit in 24 bits" },
            { 0x7FFFFFFF, "size does not fit in 24 bits" },
            { 0x01000000, "size does not fit in 24 bits" },
            { 0x00FFFFFF, "payload or CRC beyond the end of the file" },
            { room - 1, "payload or CRC beyond the end of the file" },   // one byte short of the CRC
            { room - 2, "CRC differs" },                                  // the CRC is the file's last two bytes
        };

        for (const auto& c : cases)
        {
            // A fresh copy for each case, as patchSize() finds its place through size fields that
            // must still be true.
            auto damaged = file;
            patchSize (damaged, section, c.size);
            auto sections = sentinels();
            const auto result = checkBytes (damaged, sections);

            EXPECT_EQ (result.failure, "section " + std::to_string (section + 1) + ": " + c.failure)
                << "size " << c.size << " in section " << section + 1;
            EXPECT_EQ (result.payloadSize, 0);
            EXPECT_EQ (result.version, 101);
            for (int i = section + 1; i < 3; ++i)
                expectUntouched (sections, i);
        }
    }
}

// The controller is told sizes in 24 bits: neither a section nor the whole payload may exceed
// 0xFFFFFF, even when the bytes are all there and every CRC matches.
TEST (UpdateFileSections, PayloadsBeyondTwentyFourBitsAreRefused)
{
    const std::uint32_t limit = UpdateFile::maxPayloadSize;

    // The first row reaches the limit exactly, the second passes it by one trailing byte. In the
    // third each section fits but the sum is one too large; in the fourth a single section is too
    // large, so the check ends there with two examined.
    const struct { std::array<std::size_t, 3> sizes; std::size_t trailing; const char* failure; int examined; } cases[] {
        { { limit - 2, 1, 1 }, 0, "", 3 },
        { { limit - 2, 1, 1 }, 1, "payload does not fit in 24 bits", 3 },
        { { limit, 1, 0 }, 0, "payload does not fit in 24 bits", 3 },
        { { 0, limit + 1, 0 }, 0, "section 2: size does not fit in 24 bits", 2 },
    };

    for (const auto& c : cases)
    {
        auto file = build (c.sizes);
        file.resize (file.size() + c.trailing);
        Sections sections;
        const auto result = checkBytes (file, sections);
        // An empty failure text in the table marks the row that must be accepted.
        const bool usable = *c.failure == '\0';

        EXPECT_EQ (result.failure, c.failure);
        EXPECT_EQ (result.sectionsExamined, c.examined);
        // The refused section is included: its size, 0x1000000 in the last row, is reported
        // although it is over the limit.
        for (int i = 0; i < c.examined; ++i)
            EXPECT_EQ (sections.sectionSize[i], (std::int32_t) c.sizes[(std::size_t) i]) << "section " << i + 1;
        EXPECT_EQ (UpdateFile::isUsable (result), usable);
        EXPECT_EQ (result.payloadSize, usable ? (int) limit : 0);
    }
}

TEST (UpdateFileOnDisk, MissingPathDirectoryAndFifoAreRefused)
{
    // None of these gets as far as a header, hence version -1, `readable` false and untouched
    // sections below.
    struct Case { std::string path; const char* failure; };
    std::vector<Case> cases {
        { uniquePath ("missing"), "missing or unreadable" },
        { ::testing::TempDir(), "not a regular file" },
    };

#ifndef _WIN32
    // Nobody ever writes into the FIFO: a check that waited for a writer would never return.
    const auto fifo = uniquePath ("fifo");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    cases.push_back ({ fifo, "not a regular file" });
#endif

    for (const auto& c : cases)
    {
        auto sections = sentinels();
        const auto result = UpdateFile::checkFile (c.path, model, sections);
        EXPECT_EQ (result.failure, c.failure) << c.path;
        EXPECT_FALSE (result.readable);
        EXPECT_EQ (result.version, -1);
        EXPECT_EQ (result.payloadSize, 0);
        for (int i = 0; i < 3; ++i)
            expectUntouched (sections, i);
    }

#ifndef _WIN32
    // The checks above are EXPECTs, which don't leave the test, so the FIFO is removed even when
    // one of them fails.
    std::filesystem::remove (fifo);
#endif
}

// From disk the check says what it says of the same bytes in memory, whether it keeps them (read
// whole) or not (streamed through a small buffer, payloads longer than that buffer included).
TEST (UpdateFileOnDisk, FileIsCheckedWhole)
{
    const auto small = smallFile();
    auto large = build ({ 70000, 1, 200000 });
    auto damagedLarge = large;
    // The third payload runs from byte 70149 up to 270149, so this byte lies inside it and both
    // earlier sections still pass.
    damagedLarge[150000] ^= 0x01;   // a payload byte of section 3, far beyond the first buffer
    auto trailing = large;
    trailing.resize (trailing.size() + 70000, 0x55);
    // The copy of 100 bytes ends within the second section's header, the one of 200000 within the
    // third payload. The trailing file has 70000 + 1 + 200000 + 70000 = 340001 payload bytes.
    const struct { Bytes bytes; int payloadSize; int version; } cases[] {
        { small, 6, 101 },
        { {}, 0, -1 },
        { Bytes (small.begin(), small.begin() + 100), 0, 101 },
        { large, 270001, 101 },
        { damagedLarge, 0, 101 },
        { Bytes (large.begin(), large.begin() + 200000), 0, 101 },
        { trailing, 340001, 101 },
    };

    for (const auto& c : cases)
    {
        TempFile file;
        ASSERT_TRUE (file.write (c.bytes)) << file.path;
        Sections inMemory;
        // The in-memory check serves as the reference for both ways of reading; payload size and
        // version are compared with the table as well, so a mistake common to both would still
        // show there.
        const auto expected = checkBytes (c.bytes, inMemory);

        for (const bool keepImage : { true, false })
        {
            SCOPED_TRACE (std::to_string (c.bytes.size()) + " bytes, " + (keepImage ? "image kept" : "streamed"));
            Sections fromDisk;
            UpdateFile::Image image;
            const auto result = UpdateFile::checkFile (file.path, model, fromDisk, keepImage ? &image : nullptr);

            EXPECT_EQ (result.payloadSize, c.payloadSize);
            EXPECT_EQ (result.version, c.version);

            // The bytes that were checked are handed over for a usable file only.
            if (keepImage && c.payloadSize > 0)
                EXPECT_EQ (Bytes (image.bytes.get(), image.bytes.get() + image.length), c.bytes);
            else
                EXPECT_EQ (image.bytes, nullptr);

            EXPECT_EQ (result.failure, expected.failure);
            EXPECT_EQ (result.sectionsExamined, expected.sectionsExamined);
            // All three sections are compared, those beyond a failure too, so both ways must also
            // stop at the same point.
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (result.storedCrc[i], expected.storedCrc[i]);
                EXPECT_EQ (result.payloadOffset[i], expected.payloadOffset[i]);
                EXPECT_EQ (fromDisk.sectionCode[i], inMemory.sectionCode[i]);
                EXPECT_EQ (fromDisk.sectionWrite[i], inMemory.sectionWrite[i]);
                EXPECT_EQ (fromDisk.sectionSize[i], inMemory.sectionSize[i]);
                EXPECT_EQ (fromDisk.sectionCrc[i], inMemory.sectionCrc[i]);
            }
        }
    }
}

// A sparse file of any length costs nothing to make: one just beyond the largest usable length is
// refused on its header alone, one of exactly that length is read and checked.
TEST (UpdateFileOnDisk, OnlyTheHeaderOfAnOversizedFileIsRead)
{
    const auto largest = (std::uintmax_t) (UpdateFile::overhead + UpdateFile::maxPayloadSize);

    // The middle length is the largest one plus 2^32: cut to 32 bits it would look like a usable
    // file, so it shows whether the length is kept in 64 bits.
    for (const auto length : { largest + 1, largest + ((std::uintmax_t) 1 << 32), largest })
    {
        TempFile file;
        ASSERT_TRUE (file.write (smallFile())) << file.path;
        ASSERT_TRUE (file.resize (length)) << file.path;

        auto sections = sentinels();
        const auto result = UpdateFile::checkFile (file.path, model, sections);
        EXPECT_EQ (result.version, 101);
        EXPECT_TRUE (result.versionInDigits);

        if (length > largest)
        {
            EXPECT_EQ (result.failure, "payload does not fit in 24 bits") << length;
            // Zero examined sections tell that the length was judged before the first section,
            // although the sections at the start of this file are intact.
            EXPECT_EQ (result.sectionsExamined, 0);
            EXPECT_EQ (result.payloadSize, 0);
            for (int i = 0; i < 3; ++i)
                expectUntouched (sections, i);
        }
        else
        {
            EXPECT_TRUE (UpdateFile::isUsable (result)) << result.failure;
            // The 6 real payload bytes and the zero bytes of the hole together make up exactly the
            // 24-bit limit.
            EXPECT_EQ (result.payloadSize, (int) UpdateFile::maxPayloadSize);
            for (int i = 0; i < 3; ++i)
                expectSmallSection (sections, i);
        }
    }
}

TEST (UpdateFileLayout, PayloadOffsetsFollowTheSections)
{
    // The section argument counts from 1. The first payload follows the file header and one
    // section header, 36 + 36 = 72; each further one adds the previous size plus 38 for its CRC
    // and the next header, giving 210 and 248. The last size enters none of the results, because
    // an offset depends on earlier sections alone.
    const std::uint32_t sizes[3] = { 100, 0, 0xFFFFFF };
    EXPECT_EQ (UpdateFile::payloadOffset (sizes, 1), 72u);
    EXPECT_EQ (UpdateFile::payloadOffset (sizes, 2), 72u + 100 + 38);
    EXPECT_EQ (UpdateFile::payloadOffset (sizes, 3), 72u + 100 + 38 + 0 + 38);
}
