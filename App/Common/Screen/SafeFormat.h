#pragma once

#include <string>
#include <vector>

// printf-style formatting that trusts neither the format nor the translator who wrote it: a
// conversion takes an argument only when one of its kind is left, so a translation with one %s too
// many shows that %s as written instead of reading beyond the arguments.
namespace SafeFormat
{
    struct Argument
    {
        Argument (const char* text) : isText (true), text (text != nullptr ? text : "") {}
        Argument (const std::string& text) : isText (true), text (text) {}
        Argument (int number) : isText (false), number (number) {}

        bool isText;
        std::string text;
        int number = 0;
    };

    // Understands %%, %s and the integer conversions d, i, u, x, X, o, c with flags, and width and
    // precision of up to three digits. Anything else, and a conversion whose argument is missing or
    // of another kind, is copied as it stands.
    std::string format (const char* format, const std::vector<Argument>& arguments);
}
