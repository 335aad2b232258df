// How long the update-file check takes on the largest file it accepts: three sections whose
// payloads add up to 0xFFFFFF bytes, from memory, and from a file in the page cache both streamed
// (as `qtx-updtool info` checks it) and read whole into the image that is kept (as the window and
// `flash` do).
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
    const unsigned char* const model = UpdateFile::modelTag;

    // Built at the first call, which both benchmarks make before their timed loop, and then shared
    // by reference.
    const std::vector<unsigned char>& largestFile()
    {
        static const auto file = []
        {
            // The fixed seed gives the same bytes in every run, so that figures can be compared.
            std::mt19937 random (1);
            std::array<UpdateFileBuilder::Section, 3> sections;
            for (auto& section : sections)
            {
                // 0xFFFFFF / 3 is 0x555555 with no remainder, so three equal sections reach the
                // limit exactly.
                section.payload.resize (UpdateFile::maxPayloadSize / 3);
                for (auto& byte : section.payload)
                    byte = (unsigned char) random();
            }
            return UpdateFileBuilder::build ("101", sections);
        }();
        return file;
    }

    template <typename Check>
    void measure (benchmark::State& state, Check check)
    {
        for (auto _ : state)
        {
            UpdateFile::Sections sections;
            const auto result = check (sections);
            benchmark::DoNotOptimize (result);

            if (! UpdateFile::isUsable (result))
            {
                // A refused file may be given up early, and its time would say nothing about a
                // full check.
                state.SkipWithError (("the largest file was refused: " + result.failure).c_str());
                return;
            }
        }

        // Counts the whole file for each iteration, not the payload alone.
        state.SetBytesProcessed ((std::int64_t) (state.iterations() * largestFile().size()));
    }

    void checkInMemory (benchmark::State& state)
    {
        const auto& file = largestFile();
        measure (state, [&file] (UpdateFile::Sections& sections)
                 { return UpdateFile::check (file.data(), file.size(), model, sections); });
    }

    void checkOnDisk (benchmark::State& state, bool keepImage)
    {
        const char* directory = std::getenv ("TMPDIR");
        std::string path = std::string (directory != nullptr ? directory : "/tmp") + "/qtx-updfile-bench-XXXXXX";
        // mkstemp writes the name it chose over the X's in `path`, which the check and the unlink
        // below then use.
        const int fd = ::mkstemp (path.data());
        const auto& file = largestFile();

        // A short write counts as a failure too; either way the clean-up below still runs.
        if (fd < 0 || ::write (fd, file.data(), file.size()) != (ssize_t) file.size())
            state.SkipWithError (("cannot write " + path).c_str());
        else
            measure (state, [&path, keepImage] (UpdateFile::Sections& sections)
            {
                // Made anew in each iteration, so that the time includes filling and releasing the
                // image; when streamed it stays unused.
                UpdateFile::Image image;
                return UpdateFile::checkFile (path, model, sections, keepImage ? &image : nullptr);
            });

        if (fd >= 0)
        {
            ::close (fd);
            ::unlink (path.c_str());
        }
    }
}

BENCHMARK (checkInMemory)->Unit (benchmark::kMillisecond);
// The second argument becomes part of the reported name, as in checkOnDisk/streamed, and the third
// is passed as `keepImage`.
BENCHMARK_CAPTURE (checkOnDisk, streamed, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (checkOnDisk, imageKept, true)->Unit (benchmark::kMillisecond);
