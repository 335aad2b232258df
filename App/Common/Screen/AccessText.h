#pragma once

// What the not-connected screen says when the controller is there but may not be used, in each of
// the twelve languages (index as the string tables'): a heading with one %s for the model name, and
// what to do or to expect. UTF-8; out of range gives English.
namespace AccessText
{
    enum class Refusal
    {
        mayNotOpen,   // this user may not open the controller's node
        inUse         // another program has claimed the controller
    };

    const char* heading (Refusal refusal, int language);
    const char* remedy (Refusal refusal, int language);
}
