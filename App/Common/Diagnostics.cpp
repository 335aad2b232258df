#include "Diagnostics.h"

#include "ProgramName.h"

#include <cstdio>

void writeDiagnostic (const std::string& line)
{
    const std::string whole = std::string (programName) + ": " + line + "\n";
    std::fwrite (whole.data(), 1, whole.size(), stderr);
}
