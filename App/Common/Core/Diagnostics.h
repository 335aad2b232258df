#pragma once

#include "HidHandler.h"

#include <functional>
#include <string>

// Where the program says why: one line at a time, from any thread.
using Diagnostics = std::function<void (const std::string& line)>;

// Writes "<program>: <line>" to stderr in one piece, so that lines from two threads never mix. An
// output that can no longer be written (a closed pipe, a terminal that hung up) loses the line.
Diagnostics diagnosticsOnStderr (const char* program);

// The window program's diagnostics: "QTXUpdateProgram: <line>" on stderr.
void writeDiagnostic (const std::string& line);

// What to say of a controller that is there but may not be used: its node and place, and why: the
// errno and the fix, or that another program has it.
std::string deniedDiagnostic (const DeniedNode& denied);

// What a user whom the system refuses the controller can do about it, in a few words.
const char* accessAdvice();

// Which controller a device link took, where it had more than one to choose from: "2 controllers
// are connected; using the one at /dev/hidraw1 (USB port 1-3)". Empty when it had no choice.
std::string choiceDiagnostic (const HeldController& held);

// What to say of the controller the device link held when it has gone (unplugged, or its node
// failed): "the controller at /dev/hidraw1 (USB port 1-3) has gone".
std::string goneDiagnostic (const HeldController& held);
