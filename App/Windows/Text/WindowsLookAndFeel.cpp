#include "WindowsLookAndFeel.h"

namespace
{
    // Whether face `name` has a glyph for every character of `text` that is drawn. GDI marks a
    // character that a face lacks with the glyph 0xffff.
    bool drawsAll (const juce::String& name, const juce::String& text)
    {
        const auto typeface = juce::Typeface::createSystemTypefaceFor (juce::Font (name, 15.0f, juce::Font::plain));

        if (typeface == nullptr)
            return false;

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (text, glyphs, offsets);

        if (glyphs.size() != text.length())
            return false;

        for (const auto glyph : glyphs)
            if (glyph == 0xffff || glyph < 0)
                return false;

        return true;
    }

    // The characters of `text` that a face draws, each once: no white space, no control character.
    juce::String drawnCharacters (const juce::String& text)
    {
        juce::String drawn;

        for (auto character : text)
            if (character > 0x20 && ! juce::CharacterFunctions::isWhitespace (character) && ! drawn.containsChar (character))
                drawn += juce::String::charToString (character);

        return drawn;
    }
}

WindowsLookAndFeel::WindowsLookAndFeel (const std::vector<LanguageFace>& typefaces)
{
    // The language list shows every language's name in JUCE's default face, whose glyphs another
    // face of the language's fills in on Linux: here that face must have them all.
    auto& listFace = wanted[juce::Font::getDefaultSansSerifFontName()];

    for (std::size_t index = 0; index < typefaces.size(); ++index)
    {
        auto& entry = wanted[typefaces[index].typeface];
        entry.windowsFaces.addIfNotAlreadyThere (typefaces[index].windowsTypeface);
        entry.text = drawnCharacters (entry.text + typefaces[index].name + everyTextOf ((int) index));
        listFace.text = drawnCharacters (listFace.text + typefaces[index].name);
    }
}

juce::String WindowsLookAndFeel::faceFor (const juce::String& name)
{
    if (const auto known = found.find (name); known != found.end())
        return known->second;

    const auto entry = wanted.find (name);

    if (entry == wanted.end())
        return found[name] = name;

    // The table's own faces first, then the machine's, in the order Windows lists them. Wine has
    // none of the table's: its faces are the host's.
    auto candidates = entry->second.windowsFaces;
    candidates.addArray (juce::Font::findAllTypefaceNames());

    // A name with an "@" is a face for vertical text, whose glyphs lie on their side.
    for (const auto& candidate : candidates)
        if (! candidate.startsWithChar ('@') && drawsAll (candidate, entry->second.text))
            return found[name] = candidate;

    return found[name] = entry->second.windowsFaces.isEmpty() ? name : entry->second.windowsFaces[0];
}

juce::Typeface::Ptr WindowsLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = faceFor (font.getTypefaceName());

    if (name == font.getTypefaceName())
        return juce::LookAndFeel_V2::getTypefaceForFont (font);

    auto face = font;
    face.setTypefaceName (name);
    return juce::Typeface::createSystemTypefaceFor (face);
}
