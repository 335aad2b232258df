// Writes the accessibility fuzzer's starting corpus into DIR, emptied first: sessions of bytes from
// a fixed generator. Each decodes to some thirty steps of every kind (changes to the window, events
// told, calls), so that even a short run starts from whole sessions with a screen reader rather
// than from single calls, which is where a fault between calls and changes shows.
#include "SeedFolder.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

int main (int argc, char** argv)
{
    const auto seedFolder = emptySeedFolder (argc, argv, "qtx-accessibility-seeds");

    if (! seedFolder)
        return 2;

    const auto& folder = *seedFolder;

    // mt19937's numbers are the same with every library; a distribution's are not.
    std::mt19937 generator (44);

    for (int session = 0; session < 16; ++session)
    {
        std::string bytes (256, '\0');

        for (auto& byte : bytes)
            byte = (char) (generator() & 0xFF);

        const auto path = folder / ("session-" + std::to_string (session));

        if (! (std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes))
        {
            std::cerr << "qtx-accessibility-seeds: cannot write " << path.string() << "\n";
            return 1;
        }
    }

    return 0;
}
