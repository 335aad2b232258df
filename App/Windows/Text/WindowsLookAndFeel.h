#pragma once

#include "TypefaceLookAndFeel.h"

#include <map>

// The default look of the program on Windows, with each typeface name of the texts drawn by the
// face the language table names for Windows, or where the machine lacks it or it lacks a glyph of
// the language's texts, by one of the machine's faces that has them all. GDI, which draws JUCE's
// text when built with mingw, falls back to no other face: a text in a face without its glyphs is
// drawn as nothing.
class WindowsLookAndFeel : public TypefaceLookAndFeel
{
public:
    explicit WindowsLookAndFeel (const std::vector<LanguageFace>& typefaces);

    // The face that draws the texts in typeface `name`, found at its first use; `name` itself where
    // it is none of the texts'.
    juce::String faceFor (const juce::String& name);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    struct Wanted
    {
        juce::StringArray windowsFaces;   // the table's faces for Windows, in language order
        juce::String text;                // every text of the languages drawn in the typeface
    };

    std::map<juce::String, Wanted> wanted;   // by the typeface name the texts use
    std::map<juce::String, juce::String> found;
};
