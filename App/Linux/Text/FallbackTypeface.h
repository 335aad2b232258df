#pragma once

#include <juce_graphics/juce_graphics.h>

// A typeface that draws each character from the first face that has a glyph for it: the face that
// stands for the font's own name, then the face of the global fallback typeface name
// (Font::setFallbackFontName, read at each layout), then any installed font that covers the
// character. JUCE's Linux typeface draws a missing-glyph box instead of asking the fallback.
class FallbackTypeface : public juce::Typeface
{
public:
    FallbackTypeface (const juce::String& name, const juce::String& style, bool bold, bool italic);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

    // Glyph numbers carry the face in their upper bits and FreeType's glyph index in the lower 16.
    static int faceOfGlyph (int glyphNumber) { return glyphNumber >> 16; }

private:
    int faceFor (juce::juce_wchar character, unsigned int& glyph) const;

    bool bold, italic;
    int primaryFace;
    float ascent;
};
