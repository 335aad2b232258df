/*
 * Words a refused controller as one line of text and writes diagnostic lines to stderr.
 */
#include "Diagnostics.h"

#include "ProgramName.h"

#include <cstdio>
#include <system_error>

void writeDiagnostic (const std::string& line)
{
    const std::string whole = std::string (programName) + ": " + line + "\n";
    // The explicit size keeps a line with an embedded NUL whole.
    std::fwrite (whole.data(), 1, whole.size(), stderr);
}

// Needs a nonzero error: 0 means no such controller, yet would still read as a refusal.
std::string deniedDiagnostic (const DeniedNode& denied)
{
    return "the controller at " + denied.node + " may not be opened: " + std::system_category().message (denied.error) + " (errno "
           + std::to_string (denied.error) + "); install the udev rule 70-qtx44.rules (see README) and plug it in again";
}
