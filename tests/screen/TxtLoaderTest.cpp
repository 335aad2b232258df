#include "TxtLoader.h"

#include <gtest/gtest.h>

namespace
{
    // Parses `table` (bound by its length alone) and returns the `count` slots of `section`.
    std::vector<juce::String> load (const std::string& table, FlgTable section, int count = 4,
                                    const juce::String& initial = "unset")
    {
        std::vector<juce::String> slots ((size_t) count, initial);
        const char* text = table.data();
        const int length = (int) table.size();
        TxtLoader::Load (&text, &length, section, slots.data(), count);
        return slots;
    }

    const std::string bom = "\xEF\xBB\xBF";
}

TEST (TxtLoader, ShippedLayoutFillsSlotsInOrderAndSkipsTheByteOrderMarkLine)
{
    const auto table = bom + "\r\n:STR\r\n\r\n\"\"\r\n\r\n\"first\"\r\n# comment\r\n\"second\"\r\n\r\n:EOF\r\n";
    EXPECT_EQ (load (table, FLG_STR), (std::vector<juce::String> { "", "first", "second", "unset" }));
}

TEST (TxtLoader, ContentBeforeAnySectionIsNeverStored)
{
    // The section line must start a line of its own: after the mark it is only content.
    EXPECT_EQ (load (bom + ":STR\r\n\"a\"\r\n:EOF\r\n", FLG_STR, 1), std::vector<juce::String> { "unset" });
    EXPECT_EQ (load ("\"stray\"\n:STR\n\"a\"\n", FLG_STR, 1), std::vector<juce::String> { "a" });
}

TEST (TxtLoader, SectionLinesAreTestedInTheirOrder)
{
    // EOF anywhere in a section line ends the table, even beside STR.
    EXPECT_EQ (load (":STR\n\"a\"\n:STR_EOF\n\"b\"\n", FLG_STR, 2), (std::vector<juce::String> { "a", "unset" }));
    // FONT_MAC wins over LANG on the same line.
    EXPECT_EQ (load (":FONT_MAC LANG\n\"Arial\"\n", FLG_FONT_MAC, 1), std::vector<juce::String> { "Arial" });
    EXPECT_EQ (load (":FONT_MAC LANG\n\"Arial\"\n", FLG_LANG, 1), std::vector<juce::String> { "unset" });
    // Another section's lines are not the asked one's, and neither are an unknown one's.
    EXPECT_EQ (load (":FONT_WIN\n\"Malgun Gothic\"\n:OTHER\n\"x\"\n:LANG\n\"English\"\n", FLG_LANG, 2),
               (std::vector<juce::String> { "English", "unset" }));
    // The typefaces for Windows have a section of their own.
    EXPECT_EQ (load (":FONT_WIN\n\"Malgun Gothic\"\n:FONT_MAC\n\"Arial\"\n", FLG_FONT_WIN, 2),
               (std::vector<juce::String> { "Malgun Gothic", "unset" }));
}

TEST (TxtLoader, ARepeatedSectionContinuesItsNumbering)
{
    EXPECT_EQ (load (":STR\n\"a\"\n:LANG\n\"x\"\n:STR\n\"b\"\n", FLG_STR, 3),
               (std::vector<juce::String> { "a", "b", "unset" }));
}

TEST (TxtLoader, LinesBeyondTheCountAreIgnored)
{
    EXPECT_EQ (load (":STR\n\"a\"\n\"b\"\n\"c\"\n", FLG_STR, 2), (std::vector<juce::String> { "a", "b" }));
}

TEST (TxtLoader, EveryLineEndConvention)
{
    for (const std::string end : { "\r\n", "\n", "\r" })
    {
        const auto table = ":STR" + end + end + "\"a\"" + end + "\"b\"" + end + ":EOF" + end;
        EXPECT_EQ (load (table, FLG_STR, 3), (std::vector<juce::String> { "a", "b", "unset" })) << (int) end[0];
    }
}

TEST (TxtLoader, EscapesAndQuotes)
{
    struct Case { const char* line; const char* text; };
    const Case cases[] = {
        { "\"a\\nb\"", "a\nb" },
        { "\"a\\rb\\tc\"", "a\rb\tc" },
        { "\"say \\\"hi\\\"\"", "say \"hi\"" },
        { "\"back\\\\slash\"", "back\\slash" },
        { "\"\\x\"", "\\x" },                    // an unknown escape keeps its backslash
        { "\"end\\", "end\\" },                  // a backslash at the end of the line is copied
        { "ignored \"text\" ignored", "text" },
        { "\"no closing quote", "no closing quote" },
        { "\"\"", "" },
        { "\"%s and 100%\"", "%s and 100%" },
    };

    for (const auto& c : cases)
    {
        char out[TxtLoader::bufferSize];
        TxtLoader::Read (c.line, out);
        EXPECT_STREQ (out, c.text) << c.line;
    }
}

TEST (TxtLoader, TextIsDecodedAsUtf8)
{
    EXPECT_EQ (load (":LANG\n\"日本語\"\n\"Русский\"\n", FLG_LANG, 2),
               (std::vector<juce::String> { juce::String::fromUTF8 ("日本語"), juce::String::fromUTF8 ("Русский") }));
}

TEST (TxtLoader, ReadingStopsAtTheTablesLength)
{
    // The bytes after the given length hold a line that must never be read; no NUL ends the table.
    const std::string bytes = ":STR\n\"a\"\n\"b\"\n\"c\"\n";
    const auto slots = load (bytes.substr (0, bytes.size() - 4), FLG_STR, 3);
    EXPECT_EQ (slots, (std::vector<juce::String> { "a", "b", "unset" }));

    // A last line without its line end.
    EXPECT_EQ (load (":STR\n\"a\"\n\"tail", FLG_STR, 3), (std::vector<juce::String> { "a", "tail", "unset" }));
}

TEST (TxtLoader, AnOverlongLineIsCutToTheBuffer)
{
    const std::string longText (5000, 'x');
    const auto slots = load (":STR\n\"" + longText + "\"\n\"next\"\n", FLG_STR, 2);
    // The line buffer holds 2047 bytes: the quote and 2046 letters; the rest of that line is skipped.
    EXPECT_EQ (slots[0], juce::String (std::string (TxtLoader::bufferSize - 2, 'x')));
    EXPECT_EQ (slots[1], "next");
}

TEST (TxtLoader, EmptyOrMissingTables)
{
    const char* none = nullptr;
    const int zero = 0;
    juce::String slot ("kept");
    TxtLoader::Load (&none, &zero, FLG_STR, &slot, 1);
    EXPECT_EQ (slot, "kept");
    EXPECT_EQ (load ("", FLG_STR, 1), std::vector<juce::String> { "unset" });
}

class TxtLoaderInstance : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv ("LANGUAGE", "en", 1);
        TxtLoader::releaseInstance();
        TxtLoader::createInstance();
    }

    void TearDown() override { TxtLoader::releaseInstance(); }

    TxtLoader& texts() { return *TxtLoader::getInstance(); }
};

TEST_F (TxtLoaderInstance, LanguageTableGivesTypefacesAndOwnNames)
{
    EXPECT_EQ (texts().getFont (0), "Arial");
    EXPECT_EQ (texts().getFont (6), "Helvetica Neue");
    EXPECT_EQ (texts().getFont (11), "Hiragino Maru Gothic Pro W4");
    EXPECT_EQ (texts().getLang (1), juce::String::fromUTF8 ("Français"));
    EXPECT_EQ (texts().getLang (9), juce::String::fromUTF8 ("繁體中文"));
    EXPECT_EQ (texts().getFont (12), "");
    EXPECT_EQ (texts().getLang (12), "");
    EXPECT_EQ (texts().getFont(), "Arial");
}

TEST_F (TxtLoaderInstance, StringSlotsAndTheirBounds)
{
    EXPECT_EQ (texts().getString (0), "");
    EXPECT_EQ (texts().getString (2), "QTX-44");
    EXPECT_EQ (texts().getString (24), "3. Restart this program.");
    EXPECT_EQ (texts().getString (25), "");
    EXPECT_EQ (texts().getString ((unsigned int) -1), "");
}

TEST_F (TxtLoaderInstance, ChangingTheLanguageRefillsTheSlotsInPlace)
{
    const juce::String* slot4 = &texts().getString (4);
    texts().setLocale (10);
    EXPECT_EQ (texts().getLocale(), 10);
    EXPECT_EQ (&texts().getString (4), slot4);
    EXPECT_EQ (texts().getString (8), juce::String::fromUTF8 ("언어 선택"));

    texts().setLocale (10);   // the current language again: nothing is parsed
    EXPECT_EQ (texts().getLocale(), 10);

    texts().setLocale (12);   // no such language: ignored
    EXPECT_EQ (texts().getLocale(), 10);

    texts().setLocale (0);
    EXPECT_EQ (texts().getString (8), "Language Selections");
}
