// Formatting translators' printf formats: the conversions the tables use, and formats that ask for
// more, fewer or other arguments than they are given.
#include "SafeFormat.h"

#include <gtest/gtest.h>

namespace
{
    // One row of the table: the format and its arguments go in, and the result must equal the
    // expected text exactly.
    struct Case
    {
        // Becomes the suffix of the test's name, so it must be unique in the table and hold only
        // letters, digits and underscores.
        const char* name;
        const char* format;
        // Holds text and numbers side by side; the kind matters, as a 5 given to %s leaves "%s" in
        // the result.
        std::vector<SafeFormat::Argument> arguments;
        std::string expected;
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // Case; failures then show the row's name.
    void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }

    // A conversion that cannot be served is expected back as written: "%s and %s" with only "one"
    // gives "one and %s". Width 100 is still honoured, so 7 comes after 99 spaces.
    const Case cases[] = {
        { "no_conversions", "Restart this program.", {}, "Restart this program." },
        { "text", "Your %s is not connected.", { "QTX-44" }, "Your QTX-44 is not connected." },
        { "texts_in_order", "[%s] and [%s] on %s", { "SHIFT", "SYNC", "QTX-44" }, "[SHIFT] and [SYNC] on QTX-44" },
        { "version", "Ver. %d.%02d", { 1, 1 }, "Ver. 1.01" },
        { "version_zero", "Ver. %d.%02d", { 0, 0 }, "Ver. 0.00" },
        { "space_flag_on_text", "do seu % s", { "QTX-44" }, "do seu QTX-44" },
        { "percent_sign", "100%% done", {}, "100% done" },
        { "utf8_passes_through", "%sの電源", { "QTX-44" }, "QTX-44の電源" },
        { "left_aligned_width", "[%-8s]", { "ab" }, "[ab      ]" },
        { "precision_cuts_text", "%.3s", { "abcdef" }, "abc" },
        { "extra_text_conversion_shown", "%s and %s", { "one" }, "one and %s" },
        { "no_arguments_at_all", "%s %d %x", {}, "%s %d %x" },
        { "number_for_text_shown", "%s", { 5 }, "%s" },
        { "text_for_number_shown", "%d", { "five" }, "%d" },
        { "unknown_conversions_shown", "%n %p %f %ls %*d", { 1, 2 }, "%n %p %f %ls %*d" },
        { "lone_percent_at_end", "50%", {}, "50%" },
        { "surplus_arguments_ignored", "%s", { "a", "b", 3 }, "a" },
        { "hex_and_char", "%04X %c", { 0x1a2f, 'Q' }, "1A2F Q" },
        { "three_digit_width", "[%100d]", { 7 }, "[" + std::string (99, ' ') + "7]" },
        { "huge_width_shown", "%999999999d|%.99999999s", { 7, "x" }, "%999999999d|%.99999999s" },
    };
}

class SafeFormatCase : public testing::TestWithParam<Case> {};

TEST_P (SafeFormatCase, FormatsWithinTheGivenArguments)
{
    const auto& c = GetParam();
    EXPECT_EQ (SafeFormat::format (c.format, c.arguments), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Formats, SafeFormatCase, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

TEST (SafeFormat, NullFormatGivesEmptyText)
{
    // An argument is passed along, so the empty result comes from the null format and not from an
    // empty list.
    EXPECT_EQ (SafeFormat::format (nullptr, { "x" }), "");
}

TEST (SafeFormat, LongResultIsNotCut)
{
    // With the two brackets the result must be 10002 characters long, which a fixed buffer of a
    // smaller size would cut.
    const std::string longText (10000, 'z');
    EXPECT_EQ (SafeFormat::format ("<%s>", { longText }), "<" + longText + ">");
}
