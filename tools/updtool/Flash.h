#pragma once

#include "Diagnostics.h"
#include "Platform.h"
#include "TransferTimeouts.h"

#include <ostream>
#include <string>
#include <vector>

// qtx-updtool flash [--wait SECONDS] FILE: the update from the command line, for scripts, labs and
// production lines. It checks the file with the window's check, finds the controller through the
// same device link (waiting up to SECONDS for it to be plugged in), shows both versions and sends
// the file with the window's exchange: the same time-outs, the same sleep inhibitor, the same
// diagnostics on stderr. Ctrl+C or SIGTERM stops it as the window's quit does.
namespace Flash
{
    enum ExitCode
    {
        complete = 0,       // the controller took the update and reported it complete
        failed = 1,         // the update failed, or was stopped
        badUsage = 2,       // wrong arguments, or the file is not a valid update file
        noController = 3    // no controller was found, or it may not be opened
    };

    struct Output
    {
        std::ostream& out;               // the versions and the progress
        std::ostream& err;               // why the command cannot go on
        bool terminal = false;           // `out` is a terminal: one progress line, redrawn in place
        Diagnostics diagnostics = writeDiagnostic;
    };

    // The command's form and its option, for the tool's usage.
    extern const char* const usage;
    extern const char* const options;

    // `arguments` are those after "flash". Runs JUCE's message loop on the calling thread, which
    // becomes the message thread, and the exchange on a worker thread.
    int run (const std::vector<std::string>& arguments, Platform& platform, const TransferTimeouts& timeouts, const Output& output);
}
