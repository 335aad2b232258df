#pragma once

// What the not-connected screen says when the controller is there but this user may not open it,
// in each of the twelve languages (index as the string tables'): a heading with one %s for the
// model name, and the remedy. UTF-8; out of range gives English.
namespace AccessText
{
    const char* heading (int language);
    const char* remedy (int language);
}
