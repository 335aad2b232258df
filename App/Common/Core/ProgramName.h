#pragma once

// The program's name: the application's, the window's first title, the prefix of its diagnostics
// and the name it gives when it holds off sleep.
constexpr const char* programName = "QTXUpdateProgram";
