#pragma once

#include <functional>
#include <string>
#include <vector>

// Why a command of qtx-updtool does not begin: a command line it cannot take, or an update file it
// cannot send. One line on stderr that says what is wrong; for a command line, a pointer to --help
// after it rather than the whole usage. With --json the line is also the one JSON object on stdout,
// {"event":"error","message":...,"exit":2}, so that a script that reads only stdout learns of it.
namespace CommandError
{
    using Writer = std::function<void (const std::string& text)>;

    // The exit status of both.
    constexpr int exitStatus = 2;

    struct Output
    {
        Writer out;
        Writer err;
        bool json = false;
    };

    // Whether the command line asks for JSON: --json anywhere in it, also where it cannot be taken.
    bool wantsJson (const std::vector<std::string>& arguments);

    // `why` is the line without the tool's name. Each gives back the exit status.
    int usage (const Output& to, const std::string& why);
    int invalidFile (const Output& to, const std::string& why);
}
