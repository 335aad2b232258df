// Every shipped string table: its layout, and conversions that match the arguments the screens pass.
#include "Binary.h"
#include "Table.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // English is the catalogue language; the others named here differ from the common pattern of
    // arguments.
    constexpr int english = 0, portuguese = 7, simplifiedChinese = 8, traditionalChinese = 9, korean = 10, japanese = 11;

    std::vector<juce::String> slotsOf (int language)
    {
        // Filled with "unset" first, so a slot the loader never writes is seen as such and not
        // taken for an empty text.
        std::vector<juce::String> slots (TxtLoader::numStrings, "unset");
        TxtLoader::Load (ptextList[language].pointer, ptextList[language].length, FLG_STR, slots.data(), TxtLoader::numStrings);
        return slots;
    }

    // The kinds of the printf conversions in `format` ('s' for a text, 'd' for an integer); any other
    // conversion is returned as itself so that it fails the comparison.
    std::string conversions (const juce::String& format)
    {
        const std::string text = format.toStdString();
        std::string kinds;

        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '%')
                continue;

            // Skips flags, width and precision to reach the conversion letter: "%d.%02d" gives
            // "dd" and "% s" gives "s".
            size_t end = i + 1;
            while (end < text.size() && std::string (" -+#0123456789.").find (text[end]) != std::string::npos)
                ++end;

            // The text ended before a letter came; the marker makes the comparison fail visibly.
            if (end == text.size())
                return kinds + "<unterminated>";

            // A doubled percent sign prints itself and takes no argument.
            if (text[end] != '%')
                kinds += text[end];

            // Continues behind the conversion, so the second sign of a doubled percent does not
            // open another one.
            i = end;
        }

        return kinds;
    }

    // The argument kinds the screens pass to each slot of `language`.
    std::string argumentsFor (int language, int slot)
    {
        // Has to agree with what the screens pass to each slot. A slot not listed takes no
        // argument, so any conversion in it fails.
        switch (slot)
        {
            case 11: case 12: case 15: case 20: case 21: return "s";
            case 13: case 14: return "dd";
            // The completion texts of these two languages do not name the model.
            case 17: return (language == portuguese || language == korean) ? "" : "s";
            // Step two takes three texts in total, the model and two button names. Slots 22 and 23
            // share them: one and two in Chinese, two and one in Japanese, and three and none
            // elsewhere.
            case 22:
                if (language == simplifiedChinese || language == traditionalChinese) return "s";
                if (language == japanese) return "ss";
                return "sss";
            case 23:
                if (language == simplifiedChinese || language == traditionalChinese) return "ss";
                if (language == japanese) return "s";
                return "";
            default: return "";
        }
    }
}

class StringTable : public testing::TestWithParam<int> {};

TEST_P (StringTable, EveryConversionMatchesTheArgumentsItsLanguageReceives)
{
    const int language = GetParam();
    const auto slots = slotsOf (language);

    // Compares order as well as number, since a wrong kind would make the formatting read the
    // wrong argument.
    for (int slot = 0; slot < TxtLoader::numStrings; ++slot)
        EXPECT_EQ (conversions (slots[(size_t) slot]), argumentsFor (language, slot))
            << "language " << language << " slot " << slot << ": " << slots[(size_t) slot];
}

TEST_P (StringTable, FixedSlotsAndStepNumbers)
{
    const int language = GetParam();
    const auto slots = slotsOf (language);

    EXPECT_EQ (slots[0], "");
    EXPECT_EQ (slots[1], "QTX");
    EXPECT_EQ (slots[2], "QTX-44");
    EXPECT_TRUE (slots[21].startsWith ("1. ")) << slots[21];
    EXPECT_TRUE (slots[22].startsWith ("2. ")) << slots[22];
    EXPECT_TRUE (slots[24].startsWith ("3. ")) << slots[24];
    // The two digits after the point are padded, so 102 reads 1.02 and not 1.2.
    EXPECT_TRUE (slots[13].contains ("%d.%02d")) << slots[13];
    EXPECT_TRUE (slots[14].contains ("%d.%02d")) << slots[14];

    // Step 2 has a second half only where the screens lay it out in two boxes.
    const bool splitStep = language == simplifiedChinese || language == traditionalChinese || language == japanese;
    // Checked in both directions: the three split languages must fill slot 23, and the others must
    // leave it empty.
    EXPECT_EQ (slots[23].isNotEmpty(), splitStep);

    for (int slot = 3; slot < TxtLoader::numStrings; ++slot)
    {
        // Slots 11 and 19 may be empty in a table, and slot 23 has its own check above.
        if (slot != 11 && slot != 19 && slot != 23)
        {
            EXPECT_TRUE (slots[(size_t) slot].isNotEmpty()) << "language " << language << " slot " << slot;
        }
    }
}

TEST_P (StringTable, ShippedLayoutWithCrLfLineEnds)
{
    const int language = GetParam();
    // Built with the given length, because the resource has no terminating NUL to stop at.
    const std::string table (*ptextList[language].pointer, (size_t) *ptextList[language].length);

    std::vector<std::string> lines;
    for (size_t start = 0; start < table.size();)
    {
        const auto end = table.find ("\r\n", start);
        // An assertion, not an expectation: without a line end the next start could not be
        // computed.
        ASSERT_NE (end, std::string::npos) << "every line ends in CR LF, also the last";
        lines.push_back (table.substr (start, end - start));
        start = end + 2;
    }

    // A mark line, ":STR", an empty line, slot 0, an empty line, 24 more slots, an empty line and
    // ":EOF" make 31.
    ASSERT_EQ (lines.size(), 31u);
    EXPECT_EQ (lines[0], "\xEF\xBB\xBF");
    EXPECT_EQ (lines[1], ":STR");
    EXPECT_EQ (lines[2], "");
    EXPECT_EQ (lines[3], "\"\"");
    EXPECT_EQ (lines[4], "");
    for (size_t line = 5; line < 29; ++line)
        EXPECT_EQ (lines[line].front(), '"') << "line " << line;
    EXPECT_EQ (lines[29], "");
    EXPECT_EQ (lines[30], ":EOF");
    EXPECT_EQ (table.find ('\n', 0), table.find ("\r\n") + 1) << "no bare line feed";
}

INSTANTIATE_TEST_SUITE_P (AllLanguages, StringTable, testing::Range (0, numLanguages));

TEST (StringTables, EnglishIsTheCatalogueText)
{
    const std::vector<juce::String> expected {
        "", "QTX", "QTX-44", "Updater Program", "OK", "Start", "Cancel", "Close", "Language Selections",
        "Please select a language.", "There is an error in the update file.", "Your %s is not connected.",
        "Updates the version of your %s firmware.", "Current Version: Ver. %d.%02d", "Update Version: Ver. %d.%02d",
        "Updating your %s firmware.", "Please wait for a few moments until the update process is complete.",
        "The update of your version of the %s firmware is now complete.", "An error has occurred.",
        "It was not possible to update the program.", "Your %s is not recognized.",
        "1. Connect your %s and computer using a USB cable.",
        "2. Start your %s in update mode by pressing the power button while pressing the [%s] button and the [%s] button on the left deck.",
        "", "3. Restart this program." };

    // Compares the number of slots too, so adding one means extending this list.
    EXPECT_EQ (slotsOf (english), expected);
}

TEST (StringTables, PortugueseUpdatingHeadingNamesTheModelAfterASpace)
{
    // "% s" prints the name alone (the space flag does nothing to a text), so the word before it
    // needs a space of its own.
    const auto slot = slotsOf (portuguese)[15];
    EXPECT_TRUE (slot.contains (" % s")) << slot;
}

TEST (StringTables, ResourceModuleHoldsTheFilesExactly)
{
    // No NUL appended: the last byte of every table is the line feed of ":EOF".
    for (int language = 0; language < numLanguages; ++language)
        EXPECT_EQ ((*ptextList[language].pointer)[*ptextList[language].length - 1], '\n');

    // The exact byte count of the English table, so any edit that changes its length has to change
    // this number as well.
    EXPECT_EQ (Binary::english_txt_length, 816);
    EXPECT_EQ (*pimageList[0].length, Binary::warning_png_length);
    // These are the eight bytes that open every PNG file.
    EXPECT_EQ (std::string (*pimageList[0].pointer, 8), std::string ("\x89PNG\r\n\x1a\n", 8));
}
