#pragma once

#include "HidHandler.h"

#include <functional>
#include <string>

// Where the program says why: one line at a time, from any thread.
using Diagnostics = std::function<void (const std::string& line)>;

// Writes "QTXUpdateProgram: <line>" to stderr in one piece, so that lines from two threads never mix.
void writeDiagnostic (const std::string& line);

// What to say of a controller that is there but may not be opened: its node, the errno and the fix.
std::string deniedDiagnostic (const DeniedNode& denied);
