#pragma once

#include <juce_core/juce_core.h>

// The catalogue of embedded files by purpose, and the language codes in language-index order.

// One embedded file: the address of its pointer item and of its length item.
struct ResourceEntry
{
    const char* const* pointer;
    const int* length;
};

// One entry of the language code table.
struct LangList
{
    juce::String code;
};

constexpr int numLanguages = 12;
constexpr int numImages = 1;

extern const ResourceEntry textList[numLanguages];
extern const ResourceEntry imageList[numImages];
extern const LangList langList[numLanguages];

extern const ResourceEntry* const ptextList;
extern const ResourceEntry* const pimageList;
extern const LangList* const plangList;
