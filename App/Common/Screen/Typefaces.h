#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A typeface the texts name, with the language whose script it draws: the platform layer finds the
// desktop's typeface for that name and language.
struct LanguageFace
{
    juce::String typeface;   // as the language table names it ("Hiragino Maru Gothic Pro W4")
    juce::String language;   // the language's code ("ja")
};

// Every language's typeface, from the language table, in language-index order.
std::vector<LanguageFace> languageTypefaces();
