#include "UpdateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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
    std::size_t readFully (int fd, unsigned char* buffer, std::size_t wanted)
    {
        std::size_t done = 0;

        while (done < wanted)
        {
            const auto got = ::read (fd, buffer + done, wanted - done);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            done += (std::size_t) got;
        }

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

std::uint16_t crc16BitSerial (const unsigned char* data, int length)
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

std::uint16_t crc16 (const unsigned char* data, int length)
{
    if (length <= 0)
        return 0;

    const auto& t = slices.table;
    std::uint16_t crc = 0;
    std::size_t remaining = (std::size_t) length;

    for (; remaining >= sliceBytes; remaining -= sliceBytes, data += sliceBytes)
        crc = (std::uint16_t) (t[15][data[0] ^ (crc >> 8)] ^ t[14][data[1] ^ (crc & 0xFF)] ^ t[13][data[2]] ^ t[12][data[3]]
                               ^ t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]]
                               ^ t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]]
                               ^ t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]]);

    for (; remaining > 0; --remaining, ++data)
        crc = (std::uint16_t) ((crc << 8) ^ t[0][(crc >> 8) ^ *data]);

    return crc;
}

unsigned char hexDigitValue (unsigned char ch)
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

CheckResult check (const unsigned char* data, std::size_t length, const unsigned char* modelName, Sections& sections)
{
    CheckResult result;

    if (length < fileHeaderSize)
    {
        result.failure = "shorter than its header";
        return result;
    }

    result.version = decodeVersion (data + versionOffset);
    std::size_t start = fileHeaderSize;

    for (int section = 0; section < numSections; ++section)
    {
        // Every bound is tested by subtraction from the length, so no sum can overflow.
        if (length - start < sectionHeaderSize)
        {
            result.failure = sectionFailure (section, "header beyond the end of the file");
            return result;
        }

        const unsigned char* header = data + start;

        if (std::memcmp (header, modelName, modelNameSize) != 0)
        {
            result.failure = sectionFailure (section, "model name differs");
            return result;
        }

        ++result.sectionsExamined;
        sections.code[section] = (std::uint16_t) ((hexDigitValue (header[codeOffset]) << 12)
                                                  | (hexDigitValue (header[codeOffset + 1]) << 8)
                                                  | (hexDigitValue (header[codeOffset + 2]) << 4)
                                                  | hexDigitValue (header[codeOffset + 3]));
        sections.write[section] = header[writeFlagOffset] == 'Y' ? 1 : 0;

        const std::uint32_t size = readLittleEndian32 (header + sizeOffset);
        sections.size[section] = (std::int32_t) size;

        const std::size_t payloadStart = start + sectionHeaderSize;

        if (size > maxPayloadSize)
        {
            result.failure = sectionFailure (section, "size does not fit in 24 bits");
            return result;
        }

        if (length - payloadStart < crcSize || length - payloadStart - crcSize < size)
        {
            result.failure = sectionFailure (section, "payload or CRC beyond the end of the file");
            return result;
        }

        const unsigned char* payload = data + payloadStart;
        sections.crc[section] = crc16 (payload, (int) size);
        result.payloadOffset[section] = payloadStart;
        result.storedCrc[section] = (std::uint16_t) (payload[size] | (payload[size + 1] << 8));

        if (sections.crc[section] != result.storedCrc[section])
        {
            result.failure = sectionFailure (section, "CRC differs");
            return result;
        }

        start = payloadStart + size + crcSize;
    }

    const std::size_t payloadSize = length - overhead;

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

CheckResult checkFile (const std::string& path, const unsigned char* modelName, Sections& sections, Image* image)
{
    CheckResult result;
    // Without O_NONBLOCK a FIFO in the file's place would block the open until someone writes to it;
    // a regular file ignores the flag.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
    {
        result.failure = "missing or unreadable";
        return result;
    }

    struct stat info {};
    std::size_t length = 0;

    if (fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        result.failure = "not a regular file";
        return result;
    }

    length = (std::size_t) info.st_size;

    // Nothing longer can hold a payload the controller accepts: read only the header of such a file.
    const bool oversized = length > overhead + maxPayloadSize;
    const std::size_t wanted = oversized ? fileHeaderSize : length;
    std::unique_ptr<unsigned char[]> buffer (new (std::nothrow) unsigned char[wanted > 0 ? wanted : 1]);

    if (buffer == nullptr)
    {
        ::close (fd);
        result.failure = "too large to read";
        return result;
    }

    const std::size_t got = readFully (fd, buffer.get(), wanted);
    ::close (fd);
    result.readable = true;

    if (oversized)
    {
        if (got == fileHeaderSize)
            result.version = decodeVersion (buffer.get() + versionOffset);

        result.failure = "payload does not fit in 24 bits";
        return result;
    }

    auto checked = check (buffer.get(), got, modelName, sections);
    checked.readable = true;

    if (image != nullptr && isUsable (checked))
    {
        image->bytes = std::move (buffer);
        image->length = got;
    }

    return checked;
}
}
