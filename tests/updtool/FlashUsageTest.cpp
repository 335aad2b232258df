// qtx-updtool flash given a command line it cannot take: one line that names the argument and why,
// a pointer to --help, exit 2, and nothing sent; with --json anywhere, also that line as the one
// JSON event on stdout, which an invalid file gets too. And the forms it does take.
#include "CommandError.h"
#include "FlashFixture.h"

#include <csignal>
#include <string>
#include <utility>
#include <vector>

using namespace Faults;
using namespace FlashTesting;

namespace
{
    // Stands in a row for the update file beside the program.
    constexpr const char* fileMark = "{file}";

    struct UsageCase
    {
        const char* name;
        std::vector<std::string> arguments;
        const char* line;   // stderr's first line, without its end
    };

    void PrintTo (const UsageCase& c, std::ostream* out) { *out << c.name; }

    const UsageCase usageCases[] = {
        { "wait_over_a_day", { "--wait", "86401", fileMark }, "qtx-updtool: --wait takes whole seconds from 0 to 86400, not \"86401\"" },
        { "wait_fraction", { "--wait", "1.5", fileMark }, "qtx-updtool: --wait takes whole seconds from 0 to 86400, not \"1.5\"" },
        { "wait_negative", { "--wait", "-1", fileMark }, "qtx-updtool: --wait takes whole seconds from 0 to 86400, not \"-1\"" },
        { "wait_signed", { "--wait", "+5", fileMark }, "qtx-updtool: --wait takes whole seconds from 0 to 86400, not \"+5\"" },
        { "wait_empty", { "--wait", "", fileMark }, "qtx-updtool: --wait takes whole seconds from 0 to 86400, not \"\"" },
        { "wait_last", { fileMark, "--wait" }, "qtx-updtool: --wait needs SECONDS after it" },
        { "wait_twice", { "--wait", "5", "--wait", "6", fileMark }, "qtx-updtool: --wait is given twice" },
        { "device_empty", { "--device", "", fileMark }, "qtx-updtool: --device takes a NODE, not an empty name" },
        { "device_an_option", { "--device", "--json", fileMark }, "qtx-updtool: --device takes a NODE, not the option \"--json\"" },
        { "device_last", { fileMark, "--device" }, "qtx-updtool: --device needs a NODE after it" },
        { "device_twice", { "--device", "hidraw0", "--device", "hidraw1", fileMark }, "qtx-updtool: --device is given twice" },
        { "device_and_all", { "--device", "hidraw0", "--all", fileMark },
          "qtx-updtool: --device and --all do not go together: one names a controller, the other takes every one" },
        { "all_and_device", { "--all", fileMark, "--device", "hidraw0" },
          "qtx-updtool: --device and --all do not go together: one names a controller, the other takes every one" },
        { "watch_without_all", { "--watch", fileMark }, "qtx-updtool: --watch goes only with --all" },
        { "watch_and_wait", { "--all", "--watch", "--wait", "5", fileMark },
          "qtx-updtool: --wait and --watch do not go together: a watch ends only with Ctrl+C" },
        { "unknown_option", { "--force", fileMark }, "qtx-updtool: flash has no option \"--force\"" },
        { "short_option", { "-a", fileMark }, "qtx-updtool: flash has no option \"-a\"" },
        { "no_file", { "--all" }, "qtx-updtool: flash needs the update FILE" },
        { "nothing", {}, "qtx-updtool: flash needs the update FILE" },
        { "two_files", { fileMark, "other.upd" }, "qtx-updtool: flash takes one FILE, not both \"{file}\" and \"other.upd\"" },
    };

    // Where a run puts --json.
    enum class Json { none, first, last };

    std::string withFile (std::string text, const std::string& file)
    {
        for (auto at = text.find (fileMark); at != std::string::npos; at = text.find (fileMark, at + file.size()))
            text.replace (at, std::string (fileMark).size(), file);

        return text;
    }
}

class FlashCommandLine : public FlashTest
{
protected:
    // Runs `flash ARGUMENTS`, with --json where `json` puts it, and expects: `line` on stderr (then
    // the pointer to --help, for a usage error), exit 2, nothing sent to the controller plugged in,
    // and where --json is given that line as the one JSON object on stdout.
    void expectRefusal (const std::vector<std::string>& given, Json json, const std::string& line, bool usage)
    {
        const auto file = updateFile->file.getFullPathName().toStdString();
        std::vector<std::string> arguments;
        for (const auto& argument : given)
            arguments.push_back (withFile (argument, file));
        if (json == Json::first)
            arguments.insert (arguments.begin(), "--json");
        if (json == Json::last)
            arguments.push_back ("--json");

        std::string commandLine = "flash";
        for (const auto& argument : arguments)
            commandLine += " '" + argument + "'";
        SCOPED_TRACE (commandLine);

        // The message loop runs only once the command has begun: a turn means it took the command
        // line, and Ctrl+C ends it (a watch would not end by itself).
        Written out, err;
        bool began = false;
        const int status = [&]
        {
            const EveryMillisecond turns ([&]
            {
                simulator->pump();
                if (! std::exchange (began, true))
                    std::raise (SIGINT);
            });
            return Flash::run (arguments, platform, quick, { out.writer(), err.writer(), false, recorder() });
        }();

        const auto expected = withFile (line, file);
        EXPECT_FALSE (began) << "the command began";
        EXPECT_EQ (status, Flash::badUsage);
        EXPECT_EQ (err.text(), expected + "\n" + (usage ? "Try 'qtx-updtool --help'.\n" : ""));
        EXPECT_TRUE (simulator->commands().empty());

        if (! CommandError::wantsJson (arguments))
        {
            EXPECT_EQ (out.text(), "");
            return;
        }

        auto events = jsonLines (out.text());
        ASSERT_EQ (events.size(), 1u) << out.text();
        auto* object = events[0].getDynamicObject();
        ASSERT_NE (object, nullptr);
        EXPECT_EQ (object->getProperties().size(), 3) << out.text();
        EXPECT_EQ (text (events[0]["event"]), "error");
        EXPECT_EQ (text (events[0]["message"]), expected);
        EXPECT_TRUE (events[0]["exit"].isInt()) << out.text();
        EXPECT_EQ ((int) events[0]["exit"], Flash::badUsage);
    }

    void plugInController (const std::vector<unsigned char>& file)
    {
        useUpdateFile (file);
        auto& device = addController (qtx44 (0x0100));
        device.plug();
        simulator = std::make_unique<ControllerSimulator> (device);
    }
};

class FlashUsage : public FlashCommandLine, public testing::WithParamInterface<UsageCase> {};

TEST_P (FlashUsage, NamesTheArgumentAndWhyAndSendsNothing)
{
    plugInController (standardFile());

    // After an option that wants a value, --json would be taken for that value.
    const auto& arguments = GetParam().arguments;
    const bool wantsValue = ! arguments.empty() && (arguments.back() == "--wait" || arguments.back() == "--device");

    for (const auto json : { Json::none, Json::first, Json::last })
        if (json != Json::last || ! wantsValue)
            expectRefusal (arguments, json, GetParam().line, true);
}

INSTANTIATE_TEST_SUITE_P (CommandLines, FlashUsage, testing::ValuesIn (usageCases),
                          [] (const testing::TestParamInfo<UsageCase>& info) { return std::string (info.param.name); });

// A file that is not an update file: its line, without the pointer to --help, and with --json the
// same as the one event on stdout.
TEST_F (FlashCommandLine, AnInvalidFileIsOneErrorEventWithJson)
{
    auto damaged = standardFile();
    damaged[80] ^= 0xFF;   // a payload byte of section 1
    plugInController (damaged);

    for (const auto json : { Json::none, Json::first, Json::last })
        for (const auto& arguments : std::vector<std::vector<std::string>> { { fileMark }, { "--all", fileMark } })
            expectRefusal (arguments, json, "qtx-updtool: {file}: not a valid update file: section 1: CRC differs", false);
}

namespace
{
    struct FormCase
    {
        const char* name;
        std::vector<std::string> arguments;   // the file comes last
        int release;                          // the controller's firmware, against the file's 1.01
        bool watch;                           // ended by hand once the controller has the update
    };

    void PrintTo (const FormCase& c, std::ostream* out) { *out << c.name; }

    const FormCase formCases[] = {
        { "reflash", { "--reflash" }, 0x0101, false },
        { "reflash_device", { "--device", "/dev/hidraw0", "--reflash" }, 0x0101, false },
        { "reflash_wait_a_day", { "--wait", "86400", "--reflash" }, 0x0101, false },
        { "downgrade", { "--downgrade" }, 0x0102, false },
        { "downgrade_device", { "--downgrade", "--device", "hidraw0" }, 0x0102, false },
        { "downgrade_all", { "--all", "--downgrade" }, 0x0102, false },
        { "downgrade_watch", { "--downgrade", "--watch", "--all" }, 0x0102, true },
    };
}

class FlashForm : public FlashTest, public testing::WithParamInterface<FormCase> {};

// --reflash and --downgrade go with every form of the command, and reach the controller: the one
// that carries the file's firmware, or a newer one, takes the file.
TEST_P (FlashForm, TakesReflashAndDowngradeInEveryForm)
{
    const auto& c = GetParam();
    plugInBench (1, false);
    benchDevices[0]->setRelease (c.release);
    benchDevices[0]->plug();
    EndByHand operatorAtTheBench;

    const int status = flash (quick, c.arguments, [&] { operatorAtTheBench.when (c.watch && tookTheUpdate (0)); });

    EXPECT_EQ (status, Flash::complete) << errText();
    EXPECT_TRUE (tookTheUpdate (0)) << errText() << diagnosticText();
    EXPECT_EQ (errText().find ("--help"), std::string::npos) << errText();
    EXPECT_EQ (operatorAtTheBench.endedDone(), c.watch);
}

INSTANTIATE_TEST_SUITE_P (Forms, FlashForm, testing::ValuesIn (formCases),
                          [] (const testing::TestParamInfo<FormCase>& info) { return std::string (info.param.name); });
