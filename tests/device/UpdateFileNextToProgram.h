#pragma once

#include "ExecutableFile.h"
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <juce_core/juce_core.h>

#include <vector>

// The update file where the program looks for it, beside the running executable, for as long as
// this lives. Tests that use it must not run at the same time as each other (one folder, one file).
class UpdateFileNextToProgram
{
public:
    explicit UpdateFileNextToProgram (const std::vector<unsigned char>& bytes)
    {
        file.deleteFile();
        file.replaceWithData (bytes.data(), bytes.size());
    }

    ~UpdateFileNextToProgram() { file.deleteFile(); }

    UpdateFileNextToProgram (const UpdateFileNextToProgram&) = delete;
    UpdateFileNextToProgram& operator= (const UpdateFileNextToProgram&) = delete;

    // Three sections of the given sizes, each marked to be written, version `version`.
    static std::vector<unsigned char> valid (const char* version = "101", std::size_t size1 = 300,
                                             std::size_t size2 = 125, std::size_t size3 = 62)
    {
        std::array<UpdateFileBuilder::Section, 3> sections;
        const std::size_t sizes[3] = { size1, size2, size3 };

        for (std::size_t index = 0; index < 3; ++index)
        {
            sections[index].code = "000" + std::to_string (index + 1);
            for (std::size_t byte = 0; byte < sizes[index]; ++byte)
                sections[index].payload.push_back ((unsigned char) (byte * 7 + index * 31 + 1));
        }

        return UpdateFileBuilder::build (version, sections);
    }

    const juce::File file { runningExecutableFile().getSiblingFile (UpdateFile::fileName) };
};
