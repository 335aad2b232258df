#pragma once

#include "UpdateFile.h"

#include <array>
#include <string>
#include <vector>

// Writes update files in the layout the updater checks, for the support tool, the tests and the demo.
namespace UpdateFileBuilder
{
    struct Section
    {
        std::vector<unsigned char> payload;
        bool write = true;          // written as 'Y', else as 'N'
        std::string code = "0000";  // four characters, normally hexadecimal digits
    };

    // `version` is the three characters at offset 20 (normally digits, "101" for 1.01); `model`
    // the seven bytes every section header begins with. The CRC of each payload is computed.
    std::vector<unsigned char> build (const std::string& version, const std::array<Section, 3>& sections,
                                      const std::string& model = reinterpret_cast<const char*> (UpdateFile::modelTag));

    // A file of firmware `version` whose three sections, codes "0001" to "0003", hold `sizes` bytes
    // each, in a pattern that differs from section to section.
    std::vector<unsigned char> buildPatterned (const std::string& version, const std::array<std::size_t, 3>& sizes);

    // The payload of section `section` (1..3) of a usable update file: what the controller must
    // end up with. Throws for a file that is not usable.
    std::vector<unsigned char> payloadOf (const std::vector<unsigned char>& file, int section);
}
