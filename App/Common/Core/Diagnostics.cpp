/*
 * Builds the lines that explain a refused, chosen or departed controller, and writes lines to
 * stderr. The text builders only return strings; the caller decides where they go.
 */
#include "Diagnostics.h"

#include "ProgramName.h"

#include <cstdio>
#include <system_error>

namespace
{
    // The port is left out when the bus gave none.
    std::string placeOf (const std::string& node, const std::string& usbPort)
    {
        return usbPort.empty() ? node : node + " (USB port " + usbPort + ")";
    }
}

Diagnostics diagnosticsOnStderr (const char* program)
{
    // The prefix is copied into the function, so the program string need not outlive this call.
    return [prefix = std::string (program) + ": "] (const std::string& line)
    {
        const std::string whole = prefix + line + "\n";
        std::fwrite (whole.data(), 1, whole.size(), stderr);
        // Windows' C library buffers the stderr of a program without a console.
        std::fflush (stderr);
    };
}

void writeDiagnostic (const std::string& line)
{
    // Built once, on the first call, even if two threads arrive together.
    static const auto toStderr = diagnosticsOnStderr (programName);
    toStderr (line);
}

const char* accessAdvice()
{
#ifdef _WIN32
    // Windows gives every user its HID devices but keyboards and mice: a refusal is the machine's.
    return "ask the machine's administrator why Windows refuses it";
#else
    return "install the udev rule 70-qtx44.rules (see README)";
#endif
}

std::string deniedDiagnostic (const DeniedNode& denied)
{
    const auto controller = "the controller at " + placeOf (denied.node, denied.usbPort);

    // Checked first, because the access advice would not help against another program's claim.
    if (denied.inUse())
        return controller + " is in use: another program has claimed it and may be updating it; it is left alone";

    // On Linux error 13 reads "Permission denied (errno 13)".
    return controller + " may not be opened: " + std::generic_category().message (denied.error) + " (errno " + std::to_string (denied.error)
           + "); " + accessAdvice() + " and plug it in again";
}

std::string choiceDiagnostic (const HeldController& held)
{
    // With 0 or 1 present there was no choice to explain.
    if (held.controllersPresent < 2)
        return {};

    return std::to_string (held.controllersPresent) + " controllers are connected; using the one at " + placeOf (held.node, held.usbPort);
}

std::string goneDiagnostic (const HeldController& held)
{
    return "the controller at " + placeOf (held.node, held.usbPort) + " has gone";
}
