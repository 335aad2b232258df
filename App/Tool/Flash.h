#pragma once

#include "Diagnostics.h"
#include "Platform.h"
#include "Printer.h"
#include "TransferTimeouts.h"

#include <string>
#include <vector>

// qtx-updtool flash: the update from the command line, for scripts, labs, benches and production
// lines. It checks the file with the window's check, finds the controller through the same device
// link, shows both versions and sends the file with the window's exchange: the same time-outs, the
// same sleep inhibitor, the same diagnostics on stderr. It takes the first free controller, the one
// at NODE, or with --all every free one, each with its own worker as soon as it can be taken;
// --watch takes each as it is plugged in, until Ctrl+C. The versions decide, as the controller is
// taken: one that carries the file's firmware, or a newer one, is left alone unless the operator
// asks for it (--reflash, --downgrade). Ctrl+C or SIGTERM stops every update as the window's quit
// does, but lets a controller that has every byte answer its finish; a second stops at once. A
// hang-up stops none, and no controller is taken after it.
namespace Flash
{
    enum ExitCode
    {
        complete = 0,       // every controller found took the update (or, left alone, had it already)
        failed = 1,         // an update failed or was stopped, a controller found was left alone while
                            // others were updated, or the wait or the watch was stopped before any
                            // was found
        badUsage = 2,       // wrong arguments, or the file is not a valid update file
        noController = 3,   // no controller could be updated: none found, in use, may not be opened, or gone
        newerFirmware = 4   // none failed, but one carries newer firmware than the file and was left alone
    };

    using Writer = Printer::Writer;

    // The name its diagnostics start with.
    constexpr const char* toolName = "qtx-updtool";

    // Where it writes; each is written to from a thread of its own, and may take as long as it takes.
    struct Output
    {
        Writer out;                      // the versions, the progress and the summary; JSON with --json
        Writer err;                      // why the command cannot go on; the text for people with --json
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
