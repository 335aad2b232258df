#include "FallbackTypeface.h"

#include "FaceRegistry.h"

#include <functional>

FallbackTypeface::FallbackTypeface (const juce::String& name, const juce::String& style, bool isBold, bool isItalic)
    : juce::Typeface (name, style),
      bold (isBold),
      italic (isItalic),
      primaryFace (FaceRegistry::instance().faceFor (name, isBold, isItalic)),
      ascent (FaceRegistry::instance().ascent (primaryFace))
{
}

float FallbackTypeface::getAscent() const              { return ascent; }
float FallbackTypeface::getDescent() const             { return 1.0f - ascent; }
float FallbackTypeface::getHeightToPointsFactor() const { return ascent; }

int FallbackTypeface::faceFor (juce::juce_wchar character, unsigned int& glyph) const
{
    auto& registry = FaceRegistry::instance();

    // Each face is asked for only when the one before has no glyph: asking fontconfig costs far more
    // than a glyph lookup, and most characters are in the primary face.
    const std::function<int()> candidates[] = {
        [this] { return primaryFace; },
        [&] { return registry.faceFor (juce::Font::getFallbackFontName(), bold, italic); },
        [&] { return registry.faceForCharacter (character, bold, italic); },
    };

    for (const auto& candidate : candidates)
    {
        const int face = candidate();
        glyph = registry.glyphIndex (face, character);

        if (glyph != 0)
            return face;
    }

    glyph = 0;
    return primaryFace;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    auto& registry = FaceRegistry::instance();
    float x = 0;
    int previousFace = FaceRegistry::noFace;
    unsigned int previousGlyph = 0;

    xOffsets.add (0);

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto character = t.getAndAdvance();
        unsigned int glyph = 0;

        // Line feeds of justified text are glyphs that take no room and are never drawn.
        if (character < 0x20)
        {
            glyphs.add (0);
            xOffsets.add (x);
            previousFace = FaceRegistry::noFace;
            continue;
        }

        const int face = faceFor (character, glyph);

        if (face == previousFace && previousFace != FaceRegistry::noFace)
        {
            x += registry.kerning (face, previousGlyph, glyph);
            xOffsets.getReference (xOffsets.size() - 1) = x;
        }

        glyphs.add (face == FaceRegistry::noFace ? 0 : (face << 16) | (int) (glyph & 0xffff));
        x += registry.advance (face, glyph);
        xOffsets.add (x);

        previousFace = face;
        previousGlyph = glyph;
    }
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return FaceRegistry::instance().outline (faceOfGlyph (glyphNumber), (unsigned int) (glyphNumber & 0xffff), path);
}
