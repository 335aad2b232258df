/*
 * Feeds scale texts to the two parsers of DesktopScale.h and checks that the right scale comes
 * back, or none. Each table row names its parser by a source word, so one parameterised test
 * covers both and a new case is just a new row.
 */
#include "DesktopScale.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
    struct ScaleCase
    {
        const char* source;
        const char* text;
        std::optional<double> scale;
    };

    // Names the case by its source and text in test listings.
    void PrintTo (const ScaleCase& c, std::ostream* out)
    {
        *out << c.source << " \"" << c.text << "\"";
    }

    std::optional<double> scaleFrom (const ScaleCase& c)
    {
        // The exact word "dpi" selects the font parser; any other source goes to the whole-number
        // parser.
        const auto text = juce::String::fromUTF8 (c.text);
        return juce::String (c.source) == "dpi" ? scaleFromFontDpi (text) : scaleFromWholeNumber (text);
    }

    class DesktopScaleTable : public testing::TestWithParam<ScaleCase> {};
}

TEST_P (DesktopScaleTable, TextBecomesAScaleOrNone)
{
    // Two optionals are equal when both are empty or both hold the same value, so a refused text
    // has to give nullopt, not 0 or 1.
    EXPECT_EQ (scaleFrom (GetParam()), GetParam().scale);
}

// The text 4294967298 is 2^32 + 2, which would pass as 2 if cut to 32 bits. For dpi, 191.9 / 96 is
// just under 2 and gives 1, while 864 / 96 is 9, above the top scale of 8, and gives none.
INSTANTIATE_TEST_SUITE_P (Sources, DesktopScaleTable, testing::Values (
    // GDK_SCALE: a whole scale from 1 to 8, as a user types it.
    ScaleCase { "whole", "1", 1.0 },
    ScaleCase { "whole", "2", 2.0 },
    ScaleCase { "whole", " 2\n", 2.0 },
    ScaleCase { "whole", "8", 8.0 },
    ScaleCase { "whole", "0", std::nullopt },
    ScaleCase { "whole", "9", std::nullopt },
    ScaleCase { "whole", "-2", std::nullopt },
    ScaleCase { "whole", "2.5", std::nullopt },
    ScaleCase { "whole", "two", std::nullopt },
    ScaleCase { "whole", "2x", std::nullopt },
    ScaleCase { "whole", "", std::nullopt },
    ScaleCase { "whole", "4294967298", std::nullopt },
    // Xft.dpi: 96 for each whole step, a step begun staying at the one below.
    ScaleCase { "dpi", "96", 1.0 },
    ScaleCase { "dpi", "144", 1.0 },
    ScaleCase { "dpi", "191.9", 1.0 },
    ScaleCase { "dpi", "192", 2.0 },
    ScaleCase { "dpi", "192.0", 2.0 },
    ScaleCase { "dpi", " 288 ", 3.0 },
    ScaleCase { "dpi", "768", 8.0 },
    ScaleCase { "dpi", "864", std::nullopt },
    ScaleCase { "dpi", "95", std::nullopt },
    ScaleCase { "dpi", "0", std::nullopt },
    ScaleCase { "dpi", "-192", std::nullopt },
    ScaleCase { "dpi", "192.0.1", std::nullopt },
    ScaleCase { "dpi", ".", std::nullopt },
    ScaleCase { "dpi", "1e3", std::nullopt },
    ScaleCase { "dpi", "192 dpi", std::nullopt },
    ScaleCase { "dpi", "", std::nullopt },
    ScaleCase { "dpi", "99999999999999999999999999", std::nullopt }));
