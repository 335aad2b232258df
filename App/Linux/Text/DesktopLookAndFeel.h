#pragma once

#include "TypefaceLookAndFeel.h"

// The default look of the program on Linux, with every typeface name resolved through fontconfig
// and drawn by a FallbackTypeface, so that each language's own typeface (and, where it lacks a
// glyph, the global fallback typeface) draws its script. The typeface names the texts use are
// resolved with their language.
class DesktopLookAndFeel : public TypefaceLookAndFeel
{
public:
    explicit DesktopLookAndFeel (const std::vector<LanguageFace>& typefaces);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};
