/*
 * Both refusals go through say, which writes the JSON object to `out` first if asked, then the
 * plain line to `err`, and returns the exit status for the caller to pass on.
 */
#include "CommandError.h"

#include "Flash.h"
#include "JsonObject.h"

#include <algorithm>

namespace CommandError
{
namespace
{
    int say (const Output& to, const std::string& why, bool pointToHelp)
    {
        const auto line = std::string (Flash::toolName) + ": " + why;

        if (to.json)
            to.out (JsonObject().with ("event", "error").with ("message", line).with ("exit", exitStatus).line() + "\n");

        to.err (line + "\n" + (pointToHelp ? "Try '" + std::string (Flash::toolName) + " --help'.\n" : std::string()));
        return exitStatus;
    }
}

bool wantsJson (const std::vector<std::string>& arguments)
{
    // Whole arguments are compared, so "--json=1" does not count.
    return std::find (arguments.begin(), arguments.end(), "--json") != arguments.end();
}

int usage (const Output& to, const std::string& why)
{
    return say (to, why, true);
}

int invalidFile (const Output& to, const std::string& why)
{
    return say (to, why, false);
}
}
