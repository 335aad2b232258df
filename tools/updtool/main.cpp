// qtx-updtool: looks into update files, builds them, lists the controllers and flashes a file into
// one or all of them.
//
//   qtx-updtool info [--json] FILE
//   qtx-updtool pack [--version DDD] [--write FLAGS] [--codes C1,C2,C3] OUTPUT PAYLOAD1 PAYLOAD2 PAYLOAD3
//   qtx-updtool list [--json]
//   qtx-updtool flash [--wait SECONDS] [--device NODE | --all [--watch] [--reflash]] [--json] FILE
#include "Console.h"
#include "Flash.h"
#include "JsonObject.h"
#include "Listing.h"
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"
#include "UpdateTransfer.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    void printUsage (std::ostream& out)
    {
        out << "usage: qtx-updtool info [--json] FILE\n"
               "       qtx-updtool pack [--version DDD] [--write FLAGS] [--codes C1,C2,C3] OUTPUT PAYLOAD1 PAYLOAD2 PAYLOAD3\n"
               "       qtx-updtool list [--json]\n"
               "       " << Flash::usage << "\n"
               "       qtx-updtool --help | --version\n"
               "  --version  three digits, 101 for version 1.01 (default 100)\n"
               "  --write    one Y or N per section: Y marks a section to be written (default YYY)\n"
               "  --codes    the three section codes, four hexadecimal digits each (default 0001,0002,0003)\n"
            << Flash::options;
    }

    // A command line it cannot make sense of.
    int usage()
    {
        printUsage (std::cerr);
        return 2;
    }

    // The mask keeps the low 16 bits, so the text has exactly four digits: 0x2A gives "002A".
    std::string hex4 (unsigned int value)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%04X", value & 0xFFFFu);
        return text;
    }

    // Both forms give status 0 only for a usable file. They differ for one that cannot be read:
    // JSON still prints its object on stdout, with the reason in it, while the text form writes to
    // stderr alone.
    int info (const std::string& path, bool json)
    {
        UpdateFile::Sections sections;
        const auto result = UpdateFile::checkFile (path, UpdateFile::modelTag, sections);
        const bool usable = UpdateFile::isUsable (result);

        if (json)
        {
            juce::Array<juce::var> examined;

            // Both forms list only the sections that the check examined; the entries of the arrays
            // beyond that count are not shown.
            for (int section = 0; section < result.sectionsExamined; ++section)
                examined.add (JsonObject()
                                  .with ("code", hex4 (sections.code[section]))
                                  .with ("write", sections.write[section] != 0)
                                  .with ("size", (int) sections.size[section])
                                  .with ("stored_crc", hex4 (result.storedCrc[section]))
                                  .with ("computed_crc", hex4 (sections.crc[section]))
                                  .value());

            // The object has the same members whatever the result: a firmware version below zero
            // and the failure of a usable file are written as null, not left out.
            std::cout << JsonObject()
                             .with ("file", path)
                             .with ("readable", result.readable)
                             .with ("valid", usable)
                             .with ("firmware", result.version >= 0 ? juce::var (juce::String (firmwareVersionText (result.version))) : juce::var())
                             .with ("payload_size", result.payloadSize)
                             .with ("sections", examined)
                             .with ("failure", usable ? juce::var() : juce::var (juce::String (result.failure)))
                             .line()
                      << std::endl;
            return usable ? 0 : 1;
        }

        if (! result.readable)
        {
            std::cerr << "qtx-updtool: " << path << ": " << result.failure << "\n";
            return 1;
        }

        std::cout << "version: " << firmwareVersionText (result.version) << " (" << result.version << ")\n"
                  << "payload size: " << result.payloadSize << "\n";
        char line[160];

        for (int section = 0; section < result.sectionsExamined; ++section)
        {
            std::snprintf (line, sizeof (line), "section %d: code %04X, write %s, size %d, stored CRC %04X, computed CRC %04X\n",
                           section + 1, sections.code[section], sections.write[section] ? "yes" : "no",
                           sections.size[section], result.storedCrc[section], sections.crc[section]);
            std::cout << line;
        }

        std::cout << (usable ? "valid" : "invalid: " + result.failure) << "\n";
        return usable ? 0 : 1;
    }

    bool readFile (const std::string& path, std::vector<unsigned char>& bytes)
    {
        // The path is UTF-8 on every platform; Windows opens it as such through its wide form.
        std::ifstream in (std::filesystem::u8path (path), std::ios::binary);
        if (! in)
            return false;
        bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        return ! in.bad();
    }

    bool isHex (const std::string& text)
    {
        return text.size() == 4 && text.find_first_not_of ("0123456789abcdefABCDEF") == std::string::npos;
    }

    int pack (std::vector<std::string> arguments)
    {
        std::string version = "100", write = "YYY";
        std::vector<std::string> codes { "0001", "0002", "0003" };
        std::vector<std::string> files;

        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];
            const bool hasValue = i + 1 < arguments.size();

            if (argument == "--version" && hasValue)
                version = arguments[++i];
            else if (argument == "--write" && hasValue)
                write = arguments[++i];
            else if (argument == "--codes" && hasValue)
            {
                std::stringstream list (arguments[++i]);
                codes.clear();
                for (std::string code; std::getline (list, code, ',');)
                    codes.push_back (code);
            }
            else if (argument.rfind ("--", 0) == 0)
                return usage();
            else
                files.push_back (argument);
        }

        if (files.size() != 4)
            return usage();

        if (version.size() != 3 || version.find_first_not_of ("0123456789") != std::string::npos)
        {
            std::cerr << "qtx-updtool: --version takes three digits, not \"" << version << "\"\n";
            return 2;
        }

        if (write.size() != 3 || write.find_first_not_of ("YN") != std::string::npos)
        {
            std::cerr << "qtx-updtool: --write takes three of Y or N, not \"" << write << "\"\n";
            return 2;
        }

        if (codes.size() != 3 || ! isHex (codes[0]) || ! isHex (codes[1]) || ! isHex (codes[2]))
        {
            std::cerr << "qtx-updtool: --codes takes three codes of four hexadecimal digits\n";
            return 2;
        }

        std::array<UpdateFileBuilder::Section, 3> sections;
        for (size_t section = 0; section < 3; ++section)
        {
            if (! readFile (files[section + 1], sections[section].payload))
            {
                std::cerr << "qtx-updtool: cannot read " << files[section + 1] << "\n";
                return 1;
            }
            if (sections[section].payload.size() > UpdateFile::maxPayloadSize)
            {
                std::cerr << "qtx-updtool: " << files[section + 1] << " is larger than a section can be (16 MiB - 1)\n";
                return 1;
            }
            sections[section].write = write[section] == 'Y';
            sections[section].code = codes[section];
        }

        std::size_t total = 0;
        for (const auto& section : sections)
            total += section.payload.size();

        if (total > UpdateFile::maxPayloadSize)
        {
            std::cerr << "qtx-updtool: the three payloads together are larger than an update can carry (16 MiB - 1)\n";
            return 1;
        }

        const auto bytes = UpdateFileBuilder::build (version, sections);
        std::ofstream out (std::filesystem::u8path (files[0]), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        out.close();

        if (! out)
        {
            std::cerr << "qtx-updtool: cannot write " << files[0] << "\n";
            return 1;
        }

        std::cout << "wrote " << files[0] << " (" << bytes.size() << " bytes)\n";
        return 0;
    }
}

int main (int argc, char** argv)
{
    // A reader that goes away (`| head`) ends no update half-way: what cannot be written is dropped.
    Console::prepare();

    const auto arguments = Console::arguments (argc, argv);

    // Asked for, the usage and the version are the answer: on stdout, and a success.
    if (arguments.size() == 1 && arguments[0] == "--help")
    {
        printUsage (std::cout);
        return 0;
    }

    if (arguments.size() == 1 && arguments[0] == "--version")
    {
        std::cout << "qtx-updtool " << QTX_VERSION << "\n";
        return 0;
    }

    const bool json = arguments.size() >= 2 && arguments[1] == "--json";

    if (arguments.size() == 2u + json && arguments[0] == "info")
        return info (arguments.back(), json);

    if (arguments.size() == 1u + json && arguments[0] == "list")
        return Listing::run (json, std::cout, std::cerr);

    if (! arguments.empty() && arguments[0] == "pack")
        return pack ({ arguments.begin() + 1, arguments.end() });

    if (! arguments.empty() && arguments[0] == "flash")
    {
        const auto platform = makeDesktopPlatform();
        // The writing thread that the flash leaves behind, when a paused reader keeps it, outlives
        // main(): the console's writers are made for that.
        const auto toStderr = Console::standardError();
        const Diagnostics diagnostics = [toStderr] (const std::string& line) { toStderr (std::string (Flash::toolName) + ": " + line + "\n"); };
        return Flash::run ({ arguments.begin() + 1, arguments.end() }, *platform, {},
                           { Console::standardOutput(), toStderr, Console::drawsInPlace(), diagnostics });
    }

    return usage();
}
