#pragma once

#include "Typefaces.h"

#include <thread>

// Finds the first screen's typefaces on a thread of its own while JUCE starts and the window is
// made: the first question to fontconfig loads its whole configuration and its caches, which would
// otherwise hold up the first frame. The screen then takes the faces from the registry, where they
// wait. The other languages' typefaces are found when a screen or the language list first needs them.
class TypefaceWarmUp
{
public:
    // `face` is the typeface the first screen's texts name, with its language; JUCE's default
    // sans-serif face is found too, for the widgets that keep JUCE's own font.
    explicit TypefaceWarmUp (const LanguageFace& face);
    ~TypefaceWarmUp();

    TypefaceWarmUp (const TypefaceWarmUp&) = delete;
    TypefaceWarmUp& operator= (const TypefaceWarmUp&) = delete;

private:
    std::thread finder;
};
