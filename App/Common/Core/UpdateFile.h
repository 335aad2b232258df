#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The layout of the update file "QTX-44_UP.upd": a 36-byte file header with the firmware version as
// three ASCII digits at offset 20, then three sections, each a 36-byte section header, the payload
// and its CRC-16 (low byte first). Numbers are little-endian.
namespace UpdateFile
{
    constexpr int numSections = 3;
    constexpr std::size_t fileHeaderSize = 36;
    constexpr std::size_t sectionHeaderSize = 36;
    constexpr std::size_t crcSize = 2;
    constexpr std::size_t overhead = fileHeaderSize + numSections * (sectionHeaderSize + crcSize);   // 150
    constexpr std::size_t modelNameSize = 7;

    // The file's name, looked for beside the program, and the model tag every section begins with:
    // the model name and one blank.
    constexpr const char* fileName = "QTX-44_UP.upd";
    constexpr unsigned char modelTag[modelNameSize + 1] = "QTX-44 ";

    // The controller is told every size in 24 bits: a larger payload cannot be sent.
    constexpr std::uint32_t maxPayloadSize = 0xFFFFFF;

    // Offsets inside the file header and a section header.
    constexpr std::size_t versionOffset = 20;
    constexpr std::size_t writeFlagOffset = 15;
    constexpr std::size_t codeOffset = 20;
    constexpr std::size_t sizeOffset = 32;

    // What the check keeps of each section. The check writes these as it goes: a section that is
    // never examined keeps what the caller put there.
    struct Sections
    {
        std::uint16_t sectionCode[numSections] {};
        std::uint8_t sectionWrite[numSections] {};
        std::int32_t sectionSize[numSections] {};
        std::uint16_t sectionCrc[numSections] {};
    };

    struct CheckResult
    {
        int payloadSize = 0;      // file length minus 150 when every section passed, else 0
        int version = -1;         // -1 until the file header has been read
        bool versionInDigits = false;   // its three bytes are ASCII digits, not bytes that only
                                        // enter the formula (a file is usable either way)
        std::string failure;      // the first reason the file is not usable; empty when it is
        std::uint16_t storedCrc[numSections] {};   // as found in the file, for the sections examined
        std::size_t payloadOffset[numSections] {}; // file offset of each examined section's payload
        int sectionsExamined = 0;
        bool readable = false;    // the file could be opened and read as a regular file
    };

    // CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR); 0 for length <= 0.
    // Sixteen bytes per step from tables.
    std::uint16_t calcCRC (const unsigned char* data, int length);

    // The same CRC in its augmented bit-serial form, one bit per step: the reference that the fast
    // form is tested against.
    std::uint16_t calcCRCBitSerial (const unsigned char* data, int length);

    // The value of one hexadecimal digit; any other character counts as 0.
    unsigned char ConvertAsciiToHex (unsigned char ch);

    // Three ASCII digits, each taken as its byte value minus '0' (so '.' counts as -2).
    int decodeVersion (const unsigned char* digits);

    // Checks `length` bytes of an update file, section by section, never reading outside them.
    CheckResult check (const unsigned char* data, std::size_t length, const unsigned char* modelName, Sections& sections);

    // What the platform gives to read a file (each platform layer has its own): the file at a
    // path opened for reading, its kind and length, and its bytes from the start.
    class FileReader
    {
    public:
        virtual ~FileReader() = default;

        // Reads up to `wanted` bytes into `into`: as many, unless the file ends or a read fails
        // first; 0 at the end.
        virtual std::size_t read (unsigned char* into, std::size_t wanted) = 0;
    };

    struct OpenFile
    {
        enum class Kind
        {
            missing,       // nothing there, or nothing this user may read
            notRegular,    // a folder, a FIFO, a device: never waited on
            regular
        };

        Kind kind = Kind::missing;
        std::uint64_t length = 0;              // of a regular file, when it was opened
        std::unique_ptr<FileReader> reader;    // of a regular file
    };

    // Opens the file at `path` for reading, without waiting on whatever is there.
    OpenFile openFile (const std::string& path);

    // Memory for a whole file of `length` bytes (above 0), in pages of its own where the platform
    // has them; null when there is not enough. Given back with releaseImage.
    unsigned char* allocateImage (std::size_t length);
    void releaseImage (unsigned char* bytes, std::size_t length);

    // Gives back the memory an image was read into.
    struct ImageRelease
    {
        std::size_t length = 0;
        void operator() (unsigned char* bytes) const;
    };

    // The bytes of a file as they were checked.
    struct Image
    {
        std::unique_ptr<unsigned char[], ImageRelease> bytes;
        std::size_t length = 0;
    };

    // Reads the file at `path` once and checks it. A file too long for a 24-bit payload is refused
    // after its header without being read further. Without `image` the file streams through a small
    // buffer. With it, the file is read whole and, when it is usable, the bytes that were checked
    // are handed over there, so that exactly they can be sent.
    CheckResult checkFile (const std::string& path, const unsigned char* modelName, Sections& sections, Image* image = nullptr);

    // Where the payload of section `section` (1..3) starts, for sections of the given sizes.
    std::uint64_t payloadOffset (const std::uint32_t (&sectionSize)[numSections], int section);

    // The usability rule: a payload and a version both above 0.
    inline bool isUsable (const CheckResult& result) { return result.payloadSize > 0 && result.version > 0; }
}
