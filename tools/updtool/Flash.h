#pragma once

#include "Diagnostics.h"
#include "Platform.h"
#include "TransferTimeouts.h"

#include <ostream>
#include <string>
#include <vector>

// qtx-updtool flash [--wait SECONDS] [--device NODE | --all] [--json] FILE: the update from the
// command line, for scripts, labs, benches and production lines. It checks the file with the
// window's check, finds the controller through the same device link (waiting up to SECONDS for it
// to be plugged in), shows both versions and sends the file with the window's exchange: the same
// time-outs, the same sleep inhibitor, the same diagnostics on stderr. It takes the first free
// controller, the one at NODE, or with --all every free one at once, each with its own worker.
// Ctrl+C or SIGTERM stops every update as the window's quit does; a hang-up stops none.
namespace Flash
{
    enum ExitCode
    {
        complete = 0,       // every controller found took the update and reported it complete
        failed = 1,         // an update failed or was stopped, or a controller found was left alone
        badUsage = 2,       // wrong arguments, or the file is not a valid update file
        noController = 3    // no controller could be updated: none found, in use, or may not be opened
    };

    // The name its diagnostics start with.
    constexpr const char* toolName = "qtx-updtool";

    struct Output
    {
        std::ostream& out;               // the versions, the progress and the summary; JSON with --json
        std::ostream& err;               // why the command cannot go on; the text for people with --json
        bool terminal = false;           // `out` is a terminal that can draw the progress in place
        Diagnostics diagnostics = diagnosticsOnStderr (toolName);
    };

    // The command's form and its options, for the tool's usage.
    extern const char* const usage;
    extern const char* const options;

    // `arguments` are those after "flash". Runs JUCE's message loop on the calling thread, which
    // becomes the message thread, and each update on a worker thread of its own.
    int run (const std::vector<std::string>& arguments, Platform& platform, const TransferTimeouts& timeouts, const Output& output);
}
