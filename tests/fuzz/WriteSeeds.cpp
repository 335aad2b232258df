// Writes the fuzzer's starting corpus into DIR, emptied first: a few files made by the builder that
// pass the check or fail it at different places, so that the fuzzer starts past the model names.
#include "UpdateFileBuilder.h"

#include "SeedFolder.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace
{
    // Counts up from `first`, one per byte, and wraps from 0xFF to 0x00: bytes (3, 0xF0) gives F0
    // F1 F2. A size of 0 gives an empty payload.
    std::vector<unsigned char> bytes (std::size_t size, unsigned char first)
    {
        std::vector<unsigned char> payload (size);
        for (std::size_t i = 0; i < size; ++i)
            payload[i] = (unsigned char) (first + i);
        return payload;
    }

    // Replaces a file already at that path. False also when the file could not be opened, since
    // the stream is then failed before the write.
    bool write (const std::filesystem::path& path, const std::vector<unsigned char>& file)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (file.data()), (std::streamsize) file.size());
        return static_cast<bool> (out);
    }
}

int main (int argc, char** argv)
{
    const auto seedFolder = emptySeedFolder (argc, argv, "qtx-updfile-seeds");

    if (! seedFolder)
        return 2;

    const auto& directory = *seedFolder;

    // Sizes 1, 2 and 3 with different starting bytes keep the three payloads distinct; the middle
    // section alone has its flag false.
    const std::array<UpdateFileBuilder::Section, 3> small { { { bytes (1, 0x10), true, "0001" },
                                                             { bytes (2, 0x80), false, "1a2F" },
                                                             { bytes (3, 0xF0), true, "12G4" } } };
    const std::array<UpdateFileBuilder::Section, 3> empty {};
    // The same build as the "valid" seed with ten zero bytes after its end, so the two differ in
    // nothing else.
    auto trailing = UpdateFileBuilder::build ("101", small);
    trailing.insert (trailing.end(), 10, 0);

    const struct { const char* name; std::vector<unsigned char> file; } seeds[] {
        { "valid", UpdateFileBuilder::build ("101", small) },
        { "trailing", trailing },
        { "empty-sections", UpdateFileBuilder::build ("100", empty) },
        { "version-zero", UpdateFileBuilder::build ("000", small) },
        { "other-model", UpdateFileBuilder::build ("1.0", small, "QTX-88 ") },
    };

    // Stops at the first file that fails; the seeds before it stay in the folder.
    for (const auto& seed : seeds)
        if (! write (directory / seed.name, seed.file))
        {
            std::cerr << "qtx-updfile-seeds: cannot write " << (directory / seed.name).string() << "\n";
            return 1;
        }

    return 0;
}
