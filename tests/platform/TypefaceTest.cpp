// Every text the program shows, in every language, finds a real glyph in an installed font.
#include "FaceRegistry.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

namespace
{
    // The characters of `text` that `font` draws as the missing glyph (glyph 0).
    juce::String missingGlyphs (const juce::Font& font, const juce::String& text)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, glyphs, offsets);

        juce::String missing;
        int index = 0;

        for (auto t = text.getCharPointer(); ! t.isEmpty(); ++index)
        {
            const auto character = t.getAndAdvance();
            if (character >= 0x20 && index < glyphs.size() && glyphs[index] == 0)
                missing << juce::String::charToString (character);
        }

        return missing;
    }

    class FallbackFontName
    {
    public:
        explicit FallbackFontName (const juce::String& name) { juce::Font::setFallbackFontName (name); }
        ~FallbackFontName() { juce::Font::setFallbackFontName (previous); }

    private:
        juce::String previous { juce::Font::getFallbackFontName() };
    };
}

class LanguageTypeface : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        TxtLoader::createInstance();
        TxtLoader::getInstance()->setLocale ((unsigned int) GetParam());
    }

    void TearDown() override { TxtLoader::releaseInstance(); }
};

TEST_P (LanguageTypeface, EveryStringDrawsInItsOwnTypefacePlainAndBold)
{
    const auto* texts = TxtLoader::getInstance();
    const FallbackFontName fallback (texts->getFont());

    for (const int style : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font font (texts->getFont(), 13.0f, style);

        for (unsigned int slot = 0; slot < TxtLoader::numStrings; ++slot)
            EXPECT_EQ (missingGlyphs (font, texts->getString (slot)), "")
                << "language " << GetParam() << " slot " << slot << " style " << style;
    }
}

TEST_P (LanguageTypeface, OwnNameDrawsInThePopUpFontWithTheLanguageAsFallback)
{
    // The pop-up draws every item in the default typeface, with that item's language as fallback.
    const auto* texts = TxtLoader::getInstance();
    const FallbackFontName fallback (texts->getFont ((unsigned int) GetParam()));
    const juce::Font popUpFont (17.0f);

    EXPECT_EQ (missingGlyphs (popUpFont, texts->getLang ((unsigned int) GetParam())), "");
}

TEST_P (LanguageTypeface, GlyphsHaveOutlines)
{
    // A face opened from the wrong member of a font collection would give glyph numbers that draw nothing.
    const auto* texts = TxtLoader::getInstance();
    const juce::Font font (texts->getFont(), 13.0f, juce::Font::plain);
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, texts->getString (8), 0, 0);

    juce::Path outlines;
    arrangement.createPath (outlines);
    EXPECT_GT (outlines.getBounds().getWidth(), 20.0f);
    EXPECT_GT (outlines.getBounds().getHeight(), 5.0f);
}

INSTANTIATE_TEST_SUITE_P (AllLanguages, LanguageTypeface, testing::Range (0, numLanguages));

TEST (Typeface, HanCharactersTakeTheFontOfTheirLanguage)
{
    // The same Han character is drawn differently in Chinese, Japanese and Korean: each language's
    // typeface name must resolve to the font made for it, not to whichever CJK font comes first.
    TxtLoader::createInstance();
    const auto* texts = TxtLoader::getInstance();
    auto& registry = FaceRegistry::instance();

    const std::pair<unsigned int, const char*> expected[] { { 8u, "SC" }, { 9u, "TC" }, { 10u, "KR" }, { 11u, "JP" } };

    for (const auto& [language, script] : expected)
    {
        const auto family = registry.familyName (registry.faceFor (texts->getFont (language), false, false));
        EXPECT_TRUE (family.contains (script)) << "language " << language << ": " << family;
    }

    TxtLoader::releaseInstance();
}
