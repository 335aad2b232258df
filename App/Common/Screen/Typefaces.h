#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A typeface the texts name, with the language whose script it draws: the platform layer finds the
// desktop's typeface for that name and language.
struct LanguageFace
{
    juce::String typeface;          // as the language table names it ("Hiragino Maru Gothic Pro W4")
    juce::String language;          // the language's code ("ja")
    juce::String windowsTypeface;   // the face the table names for Windows ("MS UI Gothic")
    juce::String name;              // the language's own name, as the language list shows it ("日本語")
};

// Every language's typeface, from the language table, in language-index order.
std::vector<LanguageFace> languageTypefaces();

// Every text the screen shows in the language of index `language`: what that language's typeface
// must draw.
juce::String everyTextOf (int language);
