// qtx-updtool: looks into update files, builds them, lists the controllers and flashes a file into
// one or all of them.
//
//   qtx-updtool info [--json] FILE
//   qtx-updtool pack [--version DDD] [--write FLAGS] [--codes C1,C2,C3] OUTPUT PAYLOAD1 PAYLOAD2 PAYLOAD3
//   qtx-updtool list [--json]
//   qtx-updtool flash [--device NODE | --all [--watch]] [--wait SECONDS] [--reflash] [--downgrade] [--json] FILE
#include "CommandError.h"
#include "Console.h"
#include "Flash.h"
#include "JsonObject.h"
#include "Listing.h"
#include "UpdateFile.h"
#include "UpdateFileBuilder.h"
#include "UpdateTransfer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // Written to stdout, since in this program --help alone leads here; a command line that cannot
    // be taken is answered through CommandError::usage instead. The usage line and the option
    // texts of flash come from Flash, the rest is spelled out here.
    void printUsage()
    {
        std::cout << "usage: qtx-updtool info [--json] FILE\n"
                     "       qtx-updtool pack [--version DDD] [--write FLAGS] [--codes C1,C2,C3] OUTPUT PAYLOAD1 PAYLOAD2 PAYLOAD3\n"
                     "       qtx-updtool list [--json]\n"
                     "       " << Flash::usage << "\n"
                     "       qtx-updtool --help | --version\n"
                     "  --version    three digits, 101 for version 1.01 (default 100)\n"
                     "  --write      one Y or N per section: Y marks a section to be written (default YYY)\n"
                     "  --codes      the three section codes, four hexadecimal digits each (default 0001,0002,0003)\n"
                  << Flash::options;
    }

    // The command line of info and list, in any order: --json, and the one FILE of info (`file`);
    // list takes none. Why it cannot be taken; none when it can.
    std::optional<std::string> parseJsonAndFile (const std::string& command, const std::vector<std::string>& arguments, std::string* file)
    {
        // `*file` has to be empty on entry, because an empty string stands for "no FILE seen yet".
        // Reading stops at the first argument that cannot be taken, so the message is about the
        // leftmost one. For `info a.bin b.bin` the first pass stores a.bin, and the second finds
        // it there and names both.
        for (const auto& argument : arguments)
        {
            // Only stepped over: whether JSON was asked for is settled in main() through
            // CommandError::wantsJson.
            if (argument == "--json")
                continue;

            // rfind from position 0 can match only at the start, so this asks whether the argument
            // begins with a dash. A file called -x.bin has to be given as ./-x.bin.
            if (argument.rfind ("-", 0) == 0)
                return command + " has no option \"" + argument + "\"";

            if (file == nullptr)
                return command + " takes only --json, not \"" + argument + "\"";

            if (! file->empty())
                return command + " takes one FILE, not both \"" + *file + "\" and \"" + argument + "\"";

            *file = argument;
        }

        if (file != nullptr && file->empty())
            return command + " needs a FILE";

        return std::nullopt;
    }

    // The low 16 bits as four upper-case digits with leading zeros: 0x1A gives "001A". The mask
    // holds the text to four digits, so that with its terminator it takes five of the eight chars.
    std::string hex4 (unsigned int value)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%04X", value & 0xFFFFu);
        return text;
    }

    // Prints what UpdateFile::checkFile found, as one JSON object or as lines of text. Either way
    // it returns 0 for a usable file and 1 for any other, and main() passes that on as the exit
    // status.
    int info (const std::string& path, bool json)
    {
        UpdateFile::Sections sections;
        const auto result = UpdateFile::checkFile (path, UpdateFile::modelTag, sections);
        const bool usable = UpdateFile::isUsable (result);

        // Bytes that are not digits give a number too, which the window takes for a version when the
        // file is valid: only then, or for three digits, is there a version to show.
        const bool shown = result.versionInDigits || usable;

        // This branch comes before the test for an unreadable file, so with --json such a file
        // still gets its object on stdout, with `readable` false and the reason in `failure`. The
        // text form reports it on stderr.
        if (json)
        {
            juce::Array<juce::var> examined;

            // The check tells how many sections it got to; the arrays are read no further than
            // that.
            for (int section = 0; section < result.sectionsExamined; ++section)
                examined.add (JsonObject()
                                  .with ("code", hex4 (sections.sectionCode[section]))
                                  .with ("write", sections.sectionWrite[section] != 0)
                                  .with ("size", (int) sections.sectionSize[section])
                                  .with ("stored_crc", hex4 (result.storedCrc[section]))
                                  .with ("computed_crc", hex4 (sections.sectionCrc[section]))
                                  .value());

            std::cout << JsonObject()
                             .with ("file", path)
                             .with ("readable", result.readable)
                             .with ("valid", usable)
                             .with ("firmware", shown ? juce::var (juce::String (firmwareVersionText (result.version))) : juce::var())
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

        if (shown)
            std::cout << "version: " << firmwareVersionText (result.version) << " (" << result.version << ")\n";
        else
            std::cout << "version: none\n";

        std::cout << "payload size: " << result.payloadSize << "\n";
        char line[160];

        // Sections count from 0 in the arrays and from 1 in the text. With 32-bit values the
        // longest line these conversions can give is under 110 characters, so `line` holds it
        // whole.
        for (int section = 0; section < result.sectionsExamined; ++section)
        {
            std::snprintf (line, sizeof (line), "section %d: code %04X, write %s, size %d, stored CRC %04X, computed CRC %04X\n",
                           section + 1, sections.sectionCode[section], sections.sectionWrite[section] ? "yes" : "no",
                           sections.sectionSize[section], result.storedCrc[section], sections.sectionCrc[section]);
            std::cout << line;
        }

        std::cout << (usable ? "valid" : "invalid: " + result.failure) << "\n";
        return usable ? 0 : 1;
    }

    // Replaces whatever `bytes` held. An empty file is a success with no bytes, so the checks in
    // pack let an empty payload through.
    bool readFile (const std::string& path, std::vector<unsigned char>& bytes)
    {
        // The path is UTF-8 on every platform; Windows opens it as such through its wide form.
        std::ifstream in (std::filesystem::u8path (path), std::ios::binary);
        if (! in)
            return false;
        bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        return ! in.bad();
    }

    // The length has to be tested as well: an empty string holds no wrong character and would pass
    // the search alone.
    bool isHex (const std::string& text)
    {
        return text.size() == 4 && text.find_first_not_of ("0123456789abcdefABCDEF") == std::string::npos;
    }

    // Every piece between commas, the empty ones too: "0001,0002,0003," is four codes.
    std::vector<std::string> splitAtCommas (const std::string& text)
    {
        std::vector<std::string> pieces;

        for (std::size_t start = 0;;)
        {
            // At the last piece `comma` is npos, and npos - start is still far longer than the
            // text, so substr takes all that is left. After a trailing comma `start` equals the
            // length, which substr allows and answers with an empty piece.
            const auto comma = text.find (',', start);
            pieces.push_back (text.substr (start, comma - start));

            if (comma == std::string::npos)
                return pieces;

            start = comma + 1;
        }
    }

    // Works in three stages: sort the arguments into option values and files, check every value,
    // then read the payloads and write the output. Nothing on disk is touched until the whole
    // command line has been accepted.
    int pack (const std::vector<std::string>& arguments, const CommandError::Output& refusal)
    {
        // Each option that takes a value, what the usage calls that value, and the value given.
        struct Value
        {
            const char* option;
            const char* what;
            std::optional<std::string> given;
        };

        // The order matters: further down the values are fetched by position, 0 for --version, 1
        // for --write and 2 for --codes.
        std::array<Value, 3> values { { { "--version", "DDD", {} }, { "--write", "FLAGS", {} }, { "--codes", "C1,C2,C3", {} } } };
        std::vector<std::string> files;

        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];
            const auto value = std::find_if (values.begin(), values.end(), [&] (const Value& v) { return argument == v.option; });

            if (value != values.end())
            {
                // Tested before the value is fetched, since arguments[++i] would otherwise read
                // past the end when the option comes last.
                if (i + 1 == arguments.size())
                    return CommandError::usage (refusal, argument + " needs " + value->what + " after it");

                if (value->given)
                    return CommandError::usage (refusal, argument + " is given twice");

                // Moving `i` on keeps the value from being taken for a file in the next pass. The
                // value may begin with a dash: in `--version --write` the text "--write" becomes
                // the version, and the three-digit check then refuses it.
                value->given = arguments[++i];
            }
            else if (argument.rfind ("-", 0) == 0)
                return CommandError::usage (refusal, "pack has no option \"" + argument + "\"");
            else
                files.push_back (argument);
        }

        // files[0] is the output and files[1] to files[3] are the payloads, which is why section
        // `n` reads files[n + 1] below.
        if (files.size() != 4)
            return CommandError::usage (refusal, "pack takes OUTPUT PAYLOAD1 PAYLOAD2 PAYLOAD3, four files, not " + std::to_string (files.size()));

        // The defaults pass through the same checks as given values, so they have to satisfy them
        // too.
        const auto version = values[0].given.value_or ("100");
        const auto write = values[1].given.value_or ("YYY");
        const auto codesGiven = values[2].given.value_or ("0001,0002,0003");
        const auto codes = splitAtCommas (codesGiven);

        if (version.size() != 3 || version.find_first_not_of ("0123456789") != std::string::npos)
            return CommandError::usage (refusal, "--version takes three digits, not \"" + version + "\"");

        if (write.size() != 3 || write.find_first_not_of ("YN") != std::string::npos)
            return CommandError::usage (refusal, "--write takes three of Y or N, not \"" + write + "\"");

        if (codes.size() != 3 || ! std::all_of (codes.begin(), codes.end(), isHex))
            return CommandError::usage (refusal, "--codes takes three codes of four hexadecimal digits, not \"" + codesGiven + "\"");

        std::array<UpdateFileBuilder::Section, 3> sections;
        // All payloads are in memory before the output is opened. An unreadable payload therefore
        // leaves an existing output as it was, and OUTPUT may even name one of the payloads,
        // although opening it empties the file.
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
            // Flags and codes go by position: "YNY" with codes 0001,0002,0003 leaves section 0002
            // unmarked.
            sections[section].write = write[section] == 'Y';
            sections[section].code = codes[section];
        }

        // Each payload may be within the limit while their sum is not: three of 6 MiB make 18 MiB.
        // The sum cannot overflow, as each part has already been held to the limit.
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
        // Closed before the test, because the last buffered bytes are written only now and a full
        // disk may show only here. A failed open also leaves the stream in a failed state, so the
        // one test covers opening, writing and closing.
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

// Picks the command from the first argument and hands it the rest; what the command returns
// becomes the exit status.
int main (int argc, char** argv)
{
    // A reader that goes away (`| head`) ends no update half-way: what cannot be written is dropped.
    Console::prepare();

    const auto arguments = Console::arguments (argc, argv);
    // Whether JSON is wanted is worked out from the whole command line before any of it is parsed,
    // so that even the refusals below can follow it.
    const CommandError::Output refusal { Console::standardOutput(), Console::standardError(), CommandError::wantsJson (arguments) };

    if (arguments.empty())
        return CommandError::usage (refusal, "no command given: info, pack, list or flash");

    const auto& command = arguments[0];
    // The range is valid only because an empty command line has already been turned away; with a
    // command alone it is empty.
    const std::vector<std::string> rest (arguments.begin() + 1, arguments.end());

    // Asked for, the usage and the version are the answer: on stdout, and a success.
    if (command == "--help" || command == "--version")
    {
        if (! rest.empty())
            return CommandError::usage (refusal, command + " takes nothing after it, not \"" + rest[0] + "\"");

        if (command == "--help")
            printUsage();
        else
            std::cout << "qtx-updtool " << QTX_VERSION << "\n";

        return 0;
    }

    if (command == "info" || command == "list")
    {
        std::string file;

        // A null `file` is how the parser knows that the command, here list, takes no FILE. A
        // value in `wrong` is the refusal, and no value means that the arguments were fine.
        if (const auto wrong = parseJsonAndFile (command, rest, command == "info" ? &file : nullptr))
            return CommandError::usage (refusal, *wrong);

        return command == "info" ? info (file, refusal.json) : Listing::run (refusal.json, std::cout, std::cerr);
    }

    if (command == "pack")
        return pack (rest, refusal);

    if (command == "flash")
    {
        // Owned here and lent to Flash::run by reference, so it has to stay alive until that call
        // returns.
        const auto platform = makeDesktopPlatform();
        // The writing thread that the flash leaves behind, when a paused reader keeps it, outlives
        // main(): the console's writers are made for that.
        const auto toStderr = Console::standardError();
        // `toStderr` is captured by copy: a reference would dangle if a line were reported after
        // main() has returned.
        const Diagnostics diagnostics = [toStderr] (const std::string& line) { toStderr (std::string (Flash::toolName) + ": " + line + "\n"); };
        return Flash::run (rest, *platform, {}, { Console::standardOutput(), toStderr, Console::drawsInPlace(), diagnostics });
    }

    return CommandError::usage (refusal, "no command \"" + command + "\": info, pack, list or flash");
}
