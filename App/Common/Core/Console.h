#pragma once

#include <functional>
#include <string>
#include <vector>

// The console that a command-line program writes to and is started from, as each platform has it.
namespace Console
{
    using Writer = std::function<void (const std::string& text)>;

    // Writes all of each text (UTF-8) to the program's standard output or error, however long that
    // takes; what cannot be written (the reader has gone) is dropped. Safe to call from any thread,
    // and after main() has returned.
    Writer standardOutput();
    Writer standardError();

    // Whether standard output is a terminal that draws the progress in place (cursor movements).
    bool drawsInPlace();

    // Sets the console up for the program's output, first thing in main(): output that can no
    // longer be written (a pipe whose reader has gone, such as `| head`) is dropped, instead of
    // ending the process between two reports of an update; a Windows console shows UTF-8.
    void prepare();

    // The command line's arguments after the program's name, in UTF-8.
    std::vector<std::string> arguments (int argc, char** argv);
}
