#pragma once

#include "Typefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The default look of the program on Linux: JUCE's classic look, with every typeface name resolved
// through fontconfig and drawn by a FallbackTypeface, so that each language's own typeface (and,
// where it lacks a glyph, the global fallback typeface) draws its script. While it exists it is the
// default look and feel; the typeface names the texts use are resolved with their language.
class DesktopLookAndFeel : public juce::LookAndFeel_V2
{
public:
    explicit DesktopLookAndFeel (const std::vector<LanguageFace>& typefaces);
    ~DesktopLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};
