// libFuzzer target for UpdateFile::check and the CRC. Besides the sanitizers' own findings, every
// input must leave a result that agrees with the bytes it came from, the table CRC must equal the
// bit-serial one, and the same bytes checked from a file (streamed, and read whole into the image
// kept) must give the same result; a disagreement aborts the run.
#include "UpdateFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    // Seven characters and the closing zero make eight bytes, so UpdateFile::modelNameSize may not
    // exceed 8, or the memcmp below would read past the array.
    const unsigned char model[] = "QTX-44 ";

    // Marks put into every section field before a check, so that a field it left alone can be told
    // from one it wrote. 0xEE can't be mistaken for a write flag, which comes out as 0 or 1.
    constexpr std::uint16_t unsetCode = 0xBEEF;
    constexpr std::uint8_t unsetWrite = 0xEE;
    constexpr std::int32_t unsetSize = -12345;
    constexpr std::uint16_t unsetCrc = 0xDEAD;

    // Aborting makes libFuzzer keep the input as a crash, and unlike assert it still works in a
    // build with NDEBUG.
    void require (bool holds, const char* what)
    {
        if (! holds)
        {
            std::fprintf (stderr, "update file check: %s\n", what);
            std::abort();
        }
    }

    // The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted
    // by 24, would overflow it. Bytes 01 02 00 00 give 513.
    std::uint32_t readLittleEndian32 (const unsigned char* bytes)
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8)
               | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Both CRC functions take the length as an int, so a longer input is left out rather than cast
    // to a wrong length.
    if (size <= (std::size_t) INT32_MAX)
        require (UpdateFile::calcCRC (data, (int) size) == UpdateFile::calcCRCBitSerial (data, (int) size),
                 "the table CRC differs from the bit-serial one");

    UpdateFile::Sections unset;
    for (int i = 0; i < UpdateFile::numSections; ++i)
    {
        unset.sectionCode[i] = unsetCode;
        unset.sectionWrite[i] = unsetWrite;
        unset.sectionSize[i] = unsetSize;
        unset.sectionCrc[i] = unsetCrc;
    }

    auto sections = unset;

    const auto result = UpdateFile::check (data, size, model, sections);
    const bool usable = UpdateFile::isUsable (result);

    if (size < UpdateFile::fileHeaderSize)
        require (result.version == -1 && result.sectionsExamined == 0 && result.payloadSize == 0, "a file without a header was read");
    else
        require (result.version == UpdateFile::decodeVersion (data + UpdateFile::versionOffset), "version not as stored");

    // This must hold before the loops below, which use sectionsExamined as a bound for array
    // indexes.
    require (result.sectionsExamined >= 0 && result.sectionsExamined <= UpdateFile::numSections, "sections examined out of range");
    require (usable == result.failure.empty(), "a failure is named exactly when the file is unusable");

    // The size is compared with the overhead before the subtraction, which would wrap round for a
    // shorter input.
    if (result.payloadSize != 0)
        require (result.sectionsExamined == UpdateFile::numSections && size >= UpdateFile::overhead
                     && (std::size_t) result.payloadSize == size - UpdateFile::overhead
                     && (std::uint32_t) result.payloadSize <= UpdateFile::maxPayloadSize,
                 "a payload size is the length less the overhead, within 24 bits, after all sections");

    // Each section examined starts where the one before it ended, carries the model name and lies
    // inside the input; one whose CRC was read has a size within 24 bits.
    std::size_t start = UpdateFile::fileHeaderSize;

    for (int i = 0; i < result.sectionsExamined; ++i)
    {
        // Comes first, since the next three checks read the header's bytes at `start`.
        require (start + UpdateFile::sectionHeaderSize <= size, "section header outside the input");
        require (std::memcmp (data + start, model, UpdateFile::modelNameSize) == 0, "section accepted with another model name");
        // Compared as unsigned: stored bytes FF FF FF FF are -1 in sectionSize and still match.
        require ((std::uint32_t) sections.sectionSize[i] == readLittleEndian32 (data + start + UpdateFile::sizeOffset), "size not as stored");
        require (sections.sectionWrite[i] == (data[start + UpdateFile::writeFlagOffset] == 'Y' ? 1 : 0), "write flag not as stored");

        // Offset 0 means the section's CRC was not read, as a real payload lies behind at least
        // the file header. Only the last section examined of an unusable file may end so, and
        // `start` then stays where it is.
        if (result.payloadOffset[i] == 0)
        {
            require (i == result.sectionsExamined - 1 && ! usable, "a section passed without its CRC being read");
            break;
        }

        const auto payloadSize = (std::uint32_t) sections.sectionSize[i];
        require (result.payloadOffset[i] == start + UpdateFile::sectionHeaderSize, "payload not after its header");
        require (payloadSize <= UpdateFile::maxPayloadSize, "CRC read for a size beyond 24 bits");
        require (result.payloadOffset[i] + payloadSize + UpdateFile::crcSize <= size, "payload or CRC outside the input");

        // The CRC follows the payload, low byte first: 34 12 reads as 0x1234.
        const auto* crc = data + result.payloadOffset[i] + payloadSize;
        require (result.storedCrc[i] == (crc[0] | (crc[1] << 8)), "stored CRC not as in the input");
        // Holds in both directions and depends on the exact wording of the failure: for i = 0 it
        // is "section 1: CRC differs".
        const bool failedHere = result.failure == "section " + std::to_string (i + 1) + ": CRC differs";
        require ((sections.sectionCrc[i] != result.storedCrc[i]) == failedHere,
                 "a section passed with a CRC that differs, or failed with one that matches");

        start = result.payloadOffset[i] + payloadSize + UpdateFile::crcSize;
    }

    for (int i = result.sectionsExamined; i < UpdateFile::numSections; ++i)
        require (sections.sectionCode[i] == unsetCode && sections.sectionWrite[i] == unsetWrite && sections.sectionSize[i] == unsetSize
                     && sections.sectionCrc[i] == unsetCrc && result.payloadOffset[i] == 0,
                 "a section never examined was written");

    if (usable)
        require (result.sectionsExamined == UpdateFile::numSections && start <= size && result.version > 0,
                 "a usable file whose sections do not fit");

    // From a file, streamed or read whole into the image it keeps, the check says the same.
    static const int file = memfd_create ("qtx-updfile-fuzz", MFD_CLOEXEC);
    // One descriptor serves all inputs, so it is cut to nothing first; otherwise the tail of a
    // longer earlier input would stay behind a shorter one.
    require (file >= 0 && ftruncate (file, 0) == 0 && pwrite (file, data, size, 0) == (ssize_t) size, "cannot write the input to a file");
    const auto path = "/proc/self/fd/" + std::to_string (file);

    for (const bool keepImage : { false, true })
    {
        // Starts from the marks again in each round, so nothing left by the streamed check can
        // stand in for a field the second one missed.
        auto fromFile = unset;
        UpdateFile::Image image;
        const auto read = UpdateFile::checkFile (path, model, fromFile, keepImage ? &image : nullptr);
        require (read.readable && read.failure == result.failure && read.version == result.version && read.payloadSize == result.payloadSize
                     && read.sectionsExamined == result.sectionsExamined,
                 "the check of the file differs from the check of its bytes");

        // Sections never examined are compared too: both sides must still hold the marks.
        for (int i = 0; i < UpdateFile::numSections; ++i)
            require (read.storedCrc[i] == result.storedCrc[i] && read.payloadOffset[i] == result.payloadOffset[i]
                         && fromFile.sectionCode[i] == sections.sectionCode[i] && fromFile.sectionWrite[i] == sections.sectionWrite[i]
                         && fromFile.sectionCrc[i] == sections.sectionCrc[i] && fromFile.sectionSize[i] == sections.sectionSize[i],
                     "a section of the file differs from the same section of its bytes");

        // The && binds before the ?:, so a streamed check or an unusable file must leave no image.
        // The length is compared first, which keeps memcmp within the image.
        require (keepImage && usable ? image.length == size && std::memcmp (image.bytes.get(), data, size) == 0 : image.bytes == nullptr,
                 "the image kept is not the bytes that were checked");
    }

    return 0;
}
