#include "UpdateFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace UpdateFile
{
namespace
{
    std::uint32_t readLittleEndian32 (const unsigned char* bytes)
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8)
               | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
    }

    std::string sectionFailure (int section, const char* what)
    {
        return "section " + std::to_string (section + 1) + ": " + what;
    }

    // Reads up to `wanted` bytes; fewer when the file ends early or a read fails.
    std::size_t readFully (FileReader& reader, unsigned char* buffer, std::size_t wanted)
    {
        std::size_t done = 0;

        for (std::size_t got = 1; done < wanted && got > 0; done += got)
            got = reader.read (buffer + done, wanted - done);

        return done;
    }

    // table[k][b]: the CRC register after the byte b followed by k zero bytes, from a register of 0.
    // Sixteen bytes then cost sixteen lookups and no bit loop: the register's two bytes meet the
    // first two data bytes, and each byte's table says how far it still travels.
    constexpr int sliceBytes = 16;

    struct SliceTables
    {
        std::uint16_t table[sliceBytes][256] {};

        constexpr SliceTables()
        {
            for (unsigned int byte = 0; byte < 256; ++byte)
            {
                std::uint16_t crc = (std::uint16_t) (byte << 8);

                for (int bit = 0; bit < 8; ++bit)
                    crc = (std::uint16_t) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);

                table[0][byte] = crc;
            }

            for (int k = 1; k < sliceBytes; ++k)
                for (unsigned int byte = 0; byte < 256; ++byte)
                {
                    const std::uint16_t previous = table[k - 1][byte];
                    table[k][byte] = (std::uint16_t) ((previous << 8) ^ table[0][previous >> 8]);
                }
        }
    };

    constexpr SliceTables slices;
}

std::uint16_t calcCRCBitSerial (const unsigned char* data, int length)
{
    if (length <= 0)
        return 0;

    // The augmented bit-serial form: the polynomial 0x11021 shifted into bits 8..24 of the register,
    // the data followed by two zero bytes.
    constexpr std::uint32_t polynomial = 0x1102100;
    constexpr std::uint32_t topBit = 0x1000000;
    std::uint32_t reg = 0;

    auto shiftByte = [&reg]
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            reg <<= 1;

            if ((reg & topBit) != 0)
                reg ^= polynomial;
        }
    };

    for (int i = 0; i < length; ++i)
    {
        reg |= data[i];
        shiftByte();
    }

    shiftByte();
    shiftByte();
    return (std::uint16_t) ((reg >> 8) & 0xFFFF);
}

namespace
{
    // The CRC register after `length` more bytes.
    std::uint16_t crcUpdate (std::uint16_t crc, const unsigned char* data, std::size_t length)
    {
        const auto& t = slices.table;
        std::size_t remaining = length;

        for (; remaining >= sliceBytes; remaining -= sliceBytes, data += sliceBytes)
            crc = (std::uint16_t) (t[15][data[0] ^ (crc >> 8)] ^ t[14][data[1] ^ (crc & 0xFF)] ^ t[13][data[2]] ^ t[12][data[3]]
                                   ^ t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]]
                                   ^ t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]]
                                   ^ t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]]);

        for (; remaining > 0; --remaining, ++data)
            crc = (std::uint16_t) ((crc << 8) ^ t[0][(crc >> 8) ^ *data]);

        return crc;
    }
}

std::uint16_t calcCRC (const unsigned char* data, int length)
{
    return length > 0 ? crcUpdate (0, data, (std::size_t) length) : 0;
}

unsigned char ConvertAsciiToHex (unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return (unsigned char) (ch - '0');

    if (ch >= 'A' && ch <= 'Z')
        ch = (unsigned char) (ch - 'A' + 'a');

    if (ch >= 'a' && ch <= 'f')
        return (unsigned char) (ch - 'a' + 10);

    return 0;
}

int decodeVersion (const unsigned char* digits)
{
    return ((int) digits[0] - '0') * 100 + ((int) digits[1] - '0') * 10 + ((int) digits[2] - '0');
}

std::uint64_t payloadOffset (const std::uint32_t (&sectionSize)[numSections], int section)
{
    std::uint64_t offset = fileHeaderSize + sectionHeaderSize;

    for (int index = 0; index + 1 < section && index < numSections; ++index)
        offset += (std::uint64_t) sectionSize[index] + crcSize + sectionHeaderSize;

    return offset;
}

namespace
{
    // Bytes that are not digits enter the version's formula all the same, as the window takes
    // them; whether they were digits says whether there is a version a person can read.
    void readVersion (const unsigned char* fileHeader, CheckResult& result)
    {
        const auto* digits = fileHeader + versionOffset;
        result.version = decodeVersion (digits);
        result.versionInDigits = std::all_of (digits, digits + 3, [] (unsigned char ch) { return ch >= '0' && ch <= '9'; });
    }

    // Where the check takes the file's bytes from, in order, without going back.
    class ByteSource
    {
    public:
        virtual ~ByteSource() = default;

        // The next bytes: at most `wanted`, and at least one unless the file has ended (0).
        virtual const unsigned char* next (std::size_t wanted, std::size_t& got) = 0;
    };

    class MemorySource : public ByteSource
    {
    public:
        MemorySource (const unsigned char* bytes, std::size_t length) : data (bytes), end (bytes + length) {}

        const unsigned char* next (std::size_t wanted, std::size_t& got) override
        {
            got = std::min (wanted, (std::size_t) (end - data));
            const auto* start = data;
            data += got;
            return start;
        }

    private:
        const unsigned char* data;
        const unsigned char* const end;
    };

    // A file read through a small buffer: the check touches no more memory than that, whatever the
    // file's size.
    class ReaderSource : public ByteSource
    {
    public:
        explicit ReaderSource (FileReader& fileReader) : reader (fileReader) {}

        const unsigned char* next (std::size_t wanted, std::size_t& got) override
        {
            got = reader.read (buffer.get(), std::min (wanted, bufferSize));
            return buffer.get();
        }

    private:
        static constexpr std::size_t bufferSize = 64 * 1024;
        FileReader& reader;
        const std::unique_ptr<unsigned char[]> buffer { new unsigned char[bufferSize] };
    };

    // Copies the next `count` bytes to `into`; false when the file ends first.
    bool take (ByteSource& source, unsigned char* into, std::size_t count)
    {
        for (std::size_t got = 0; count > 0; count -= got, into += got)
        {
            const auto* bytes = source.next (count, got);

            if (got == 0)
                return false;

            std::memcpy (into, bytes, got);
        }

        return true;
    }

    // Runs the next `count` bytes through the CRC; false when the file ends first.
    bool runThroughCrc (ByteSource& source, std::size_t count, std::uint16_t& crc)
    {
        for (std::size_t got = 0; count > 0; count -= got)
        {
            const auto* bytes = source.next (count, got);

            if (got == 0)
                return false;

            crc = crcUpdate (crc, bytes, got);
        }

        return true;
    }

    // How many bytes are left, counting no further than `limit`.
    std::size_t remaining (ByteSource& source, std::size_t limit)
    {
        std::size_t counted = 0;

        for (std::size_t got = 1; got > 0 && counted <= limit;)
        {
            source.next (limit + 1 - counted, got);
            counted += got;
        }

        return counted;
    }

    CheckResult checkFrom (ByteSource& source, const unsigned char* modelName, Sections& sections)
    {
        CheckResult result;
        unsigned char fileHeader[fileHeaderSize];

        if (! take (source, fileHeader, fileHeaderSize))
        {
            result.failure = "shorter than its header";
            return result;
        }

        readVersion (fileHeader, result);
        std::size_t position = fileHeaderSize;

        for (int section = 0; section < numSections; ++section)
        {
            unsigned char header[sectionHeaderSize];

            if (! take (source, header, sectionHeaderSize))
            {
                result.failure = sectionFailure (section, "header beyond the end of the file");
                return result;
            }

            if (std::memcmp (header, modelName, modelNameSize) != 0)
            {
                result.failure = sectionFailure (section, "model name differs");
                return result;
            }

            ++result.sectionsExamined;
            sections.sectionCode[section] = (std::uint16_t) ((ConvertAsciiToHex (header[codeOffset]) << 12)
                                                      | (ConvertAsciiToHex (header[codeOffset + 1]) << 8)
                                                      | (ConvertAsciiToHex (header[codeOffset + 2]) << 4)
                                                      | ConvertAsciiToHex (header[codeOffset + 3]));
            sections.sectionWrite[section] = header[writeFlagOffset] == 'Y' ? 1 : 0;

            const std::uint32_t size = readLittleEndian32 (header + sizeOffset);
            sections.sectionSize[section] = (std::int32_t) size;
            const std::size_t payloadStart = position + sectionHeaderSize;

            if (size > maxPayloadSize)
            {
                result.failure = sectionFailure (section, "size does not fit in 24 bits");
                return result;
            }

            std::uint16_t crc = 0;
            unsigned char stored[crcSize];

            if (! runThroughCrc (source, size, crc) || ! take (source, stored, crcSize))
            {
                result.failure = sectionFailure (section, "payload or CRC beyond the end of the file");
                return result;
            }

            sections.sectionCrc[section] = crc;
            result.payloadOffset[section] = payloadStart;
            result.storedCrc[section] = (std::uint16_t) (stored[0] | (stored[1] << 8));

            if (sections.sectionCrc[section] != result.storedCrc[section])
            {
                result.failure = sectionFailure (section, "CRC differs");
                return result;
            }

            position = payloadStart + size + crcSize;
        }

        // The file's length counts, bytes after the third section included; no more than a payload
        // the controller accepts is counted.
        const std::size_t payloadSize = position - overhead + remaining (source, maxPayloadSize);

        if (payloadSize > maxPayloadSize)
        {
            result.failure = "payload does not fit in 24 bits";
            return result;
        }

        result.payloadSize = (int) payloadSize;

        if (payloadSize == 0)
            result.failure = "no payload";
        else if (result.version <= 0)
            result.failure = "version is not above 0";

        return result;
    }
}

void ImageRelease::operator() (unsigned char* bytes) const
{
    releaseImage (bytes, length);
}

CheckResult check (const unsigned char* data, std::size_t length, const unsigned char* modelName, Sections& sections)
{
    MemorySource source (data, length);
    return checkFrom (source, modelName, sections);
}

CheckResult checkFile (const std::string& path, const unsigned char* modelName, Sections& sections, Image* image)
{
    CheckResult result;
    auto file = openFile (path);

    if (file.kind == OpenFile::Kind::missing)
    {
        result.failure = "missing or unreadable";
        return result;
    }

    if (file.kind == OpenFile::Kind::notRegular)
    {
        result.failure = "not a regular file";
        return result;
    }

    auto& reader = *file.reader;
    result.readable = true;

    // Nothing longer can hold a payload the controller accepts: read only the header of such a file.
    if (file.length > overhead + maxPayloadSize)
    {
        unsigned char header[fileHeaderSize];

        if (readFully (reader, header, fileHeaderSize) == fileHeaderSize)
            readVersion (header, result);

        result.failure = "payload does not fit in 24 bits";
        return result;
    }

    // Without an image to keep, the file streams through a small buffer. With one, it is read whole
    // once, and what was read is checked and kept: the very bytes that go to the controller.
    if (image == nullptr)
    {
        ReaderSource source (reader);
        result = checkFrom (source, modelName, sections);
        result.readable = true;
        return result;
    }

    const auto length = (std::size_t) file.length;
    const auto allocated = length > 0 ? length : 1;
    std::unique_ptr<unsigned char[], ImageRelease> buffer (allocateImage (allocated), ImageRelease { allocated });

    if (buffer == nullptr)
    {
        result.failure = "too large to read";
        return result;
    }

    const std::size_t got = readFully (reader, buffer.get(), length);
    file.reader.reset();

    auto checked = check (buffer.get(), got, modelName, sections);
    checked.readable = true;

    if (isUsable (checked))
    {
        image->bytes = std::move (buffer);
        image->length = got;
    }

    return checked;
}
}
