#pragma once

#include <filesystem>
#include <iostream>
#include <optional>

// A seed writer's one argument: the corpus folder, emptied and made anew, so that a run starts from
// exactly the seeds written; none after the usage is told.
inline std::optional<std::filesystem::path> emptySeedFolder (int argc, char** argv, const char* program)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << program << " DIR\n";
        return std::nullopt;
    }

    const std::filesystem::path folder (argv[1]);
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
    std::filesystem::create_directories (folder);
    return folder;
}
