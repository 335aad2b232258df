/*
 * Assembles update images in memory and cuts payloads back out of them. build lays down the file
 * header and appends each section as header, payload and CRC, and buildPatterned feeds it
 * generated payloads. payloadOf goes the other way: it runs the checker over the bytes and copies
 * the range the checker recorded. Arguments that do not fit the layout end in
 * std::invalid_argument.
 */
#include "UpdateFileBuilder.h"

#include "UpdateFile.h"

#include <cstdint>
#include <stdexcept>

namespace UpdateFileBuilder
{
std::vector<unsigned char> build (const std::string& version, const std::array<Section, 3>& sections, const std::string& model)
{
    // Both strings are copied whole over fixed positions below, so a longer one would run into the
    // bytes after its field.
    if (version.size() != 3 || model.size() != UpdateFile::modelNameSize)
        throw std::invalid_argument ("the version takes three characters and the model name seven");

    std::vector<unsigned char> file (UpdateFile::fileHeaderSize, ' ');
    const std::string title = "QTX-44 firmware";
    std::copy (title.begin(), title.end(), file.begin());
    std::copy (version.begin(), version.end(), file.begin() + UpdateFile::versionOffset);

    for (const auto& section : sections)
    {
        if (section.code.size() != 4)
            throw std::invalid_argument ("a section code takes four characters");

        std::vector<unsigned char> header (UpdateFile::sectionHeaderSize, ' ');
        // The model name fills bytes 0 to 6; byte 7 keeps its blank from the fill and completes
        // the tag.
        std::copy (model.begin(), model.end(), header.begin());
        header[UpdateFile::writeFlagOffset] = section.write ? 'Y' : 'N';
        std::copy (section.code.begin(), section.code.end(), header.begin() + UpdateFile::codeOffset);

        const auto size = (std::uint32_t) section.payload.size();
        // Lowest byte first: a size of 300 (0x012C) is stored as 2C 01 00 00.
        for (int byte = 0; byte < 4; ++byte)
            header[UpdateFile::sizeOffset + (size_t) byte] = (unsigned char) (size >> (8 * byte));

        const auto crc = UpdateFile::calcCRC (section.payload.data(), (int) section.payload.size());
        file.insert (file.end(), header.begin(), header.end());
        file.insert (file.end(), section.payload.begin(), section.payload.end());
        file.push_back ((unsigned char) (crc & 0xFF));
        file.push_back ((unsigned char) (crc >> 8));
    }

    return file;
}

std::vector<unsigned char> buildPatterned (const std::string& version, const std::array<std::size_t, 3>& sizes)
{
    std::array<Section, 3> sections;

    for (std::size_t index = 0; index < sections.size(); ++index)
    {
        sections[index].code = "000" + std::to_string (index + 1);

        // The cast keeps the value modulo 256, so section 2 begins 1, 32, 63.
        for (std::size_t byte = 0; byte < sizes[index]; ++byte)
            sections[index].payload.push_back ((unsigned char) (byte * 31 + index));
    }

    return build (version, sections);
}

std::vector<unsigned char> payloadOf (const std::vector<unsigned char>& file, int section)
{
    UpdateFile::Sections sections;
    const auto checked = UpdateFile::check (file.data(), file.size(), UpdateFile::modelTag, sections);

    // The range test also guards the index `section - 1` used below.
    if (! UpdateFile::isUsable (checked) || section < 1 || section > UpdateFile::numSections)
        throw std::invalid_argument ("no such section in a usable update file");

    const auto start = file.begin() + (std::ptrdiff_t) checked.payloadOffset[section - 1];
    return { start, start + sections.sectionSize[section - 1] };
}
}
