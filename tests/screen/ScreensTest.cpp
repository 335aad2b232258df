// Every screen after the language screen, by arithmetic: where each text block starts, what it
// begins with, and which widgets show where, for every language.
#include "ScreenFixture.h"

namespace
{
    // Indices of the languages whose layout departs from the common one; the others follow the
    // default branch of each calculation.
    constexpr int russian = 6, simplifiedChinese = 8, traditionalChinese = 9, korean = 10, japanese = 11;
    constexpr int fileVersion = 102;
    constexpr int controllerVersion = 101;

    // The fixed opening of a text: what stands before its first conversion, at most a few
    // characters (a long line may be squeezed or cut at its end, never at its start).
    juce::String opening (const juce::String& text)
    {
        // In English, slot 12 gives "Update" and slot 20, "Your %s is not recognized.", gives
        // "Your". The last trim removes a space left by the cut. A text without a conversion is
        // cut to six characters as well, and one that opens with a conversion gives an empty
        // string.
        return text.upToFirstOccurrenceOf ("%", false, false).trimStart().substring (0, 6).trimEnd();
    }

    struct ExpectedBlock
    {
        // In window pixels, compared exactly with the row's own position.
        float left, top;
        juce::String begins;   // empty: the block starts with an argument
    };

    // True when some row starts at exactly this place with this text. Leading spaces of the row
    // are ignored, and an empty opening matches any text, so that the position alone decides.
    bool isBlockAt (const std::vector<TextRow>& rows, const ExpectedBlock& block)
    {
        for (const auto& row : rows)
            if (row.top == block.top && row.left == block.left && row.text.trimStart().startsWith (block.begins))
                return true;
        return false;
    }

    // Lists the rows for a failure message. Line feeds are written out as \n so that each row
    // stays on one line.
    juce::String describe (const std::vector<TextRow>& rows)
    {
        juce::String out;
        for (const auto& row : rows)
            out << "  (" << row.left << ", " << row.top << ") " << row.text.replace ("\n", "\\n") << "\n";
        return out;
    }

    // The text of the first row with exactly this top, whatever its left edge. A missing row gives
    // an empty string, so a check of its content fails with a message instead of crashing.
    juce::String rowAt (const std::vector<TextRow>& rows, float top)
    {
        for (const auto& row : rows)
            if (row.top == top)
                return row.text;
        return {};
    }

    // The three steps of the instructions at x = 105, step 1 at 36, as the not-connected and the
    // failure screens lay them out.
    std::vector<ExpectedBlock> instructionSteps (int language)
    {
        // Step two starts 16 below step one, in Russian one text row of 13 further down: 36 + 16 =
        // 52, and 52 + 13 = 65.
        const float stepTwo = language == russian ? 65.0f : 52.0f;
        // These four languages give step two less height, so step three follows after 29 instead
        // of 44. In English it lands at 52 + 44 = 96, in Russian at 65 + 44 = 109 and in Japanese
        // at 52 + 29 = 81.
        const bool compact = language == japanese || language == simplifiedChinese
                             || language == traditionalChinese || language == korean;
        std::vector<ExpectedBlock> blocks { { 105, 36, "1. " }, { 105, stepTwo, "2. " },
                                            { 105, stepTwo + (compact ? 29.0f : 44.0f), slot (24).substring (0, 3) } };

        // Korean is compact too but keeps step two in one text. The other three continue it from
        // slot 23 in a box of its own, one row lower, at 65.
        if (language == japanese || language == simplifiedChinese || language == traditionalChinese)
            blocks.push_back ({ 105, stepTwo + 13, opening (slot (23)) });

        return blocks;
    }
}

// Runs once for each language. The helpers bring up a screen and then compare its text layout and
// its widgets with computed places.
class Screens : public MainComponentScreen, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        MainComponentScreen::SetUp();
        chooseLanguage (GetParam());
    }

    // Brings up a screen with versions 101 and 102 unless told otherwise. An invalid file has no
    // version to give, so -1 is passed for it.
    void show (int sequence, int updateFileValid = 1, int current = controllerVersion)
    {
        MainComponentProbe::show (*component, sequence, updateFileValid, current, updateFileValid != 0 ? fileVersion : -1);
    }

    // Checks that each block is present, in any order. Rows that no block describes are not
    // reported, so a test that must exclude other text has to check that itself.
    void expectBlocks (const std::vector<ExpectedBlock>& blocks)
    {
        const auto rows = textRows (component->getTextLayout());
        for (const auto& block : blocks)
            EXPECT_TRUE (isBlockAt (rows, block)) << "no block at (" << block.left << ", " << block.top
                                                  << ") beginning \"" << block.begins << "\" in\n" << describe (rows);
    }

    // Which widgets show, with the button texts and places.
    void expectWidgets (bool langBox, bool progressBar, const juce::String& ok, const juce::String& cancel)
    {
        // An empty button text stands for a hidden button, so {} in a call means that the button
        // must not show.
        EXPECT_EQ (component->getLangBox().isVisible(), langBox);
        EXPECT_EQ (component->getProgressBar().isVisible(), progressBar);

        auto& okButton = component->getOkButton();
        auto& cancelButton = component->getCancelButton();
        EXPECT_EQ (okButton.isVisible(), ok.isNotEmpty());
        EXPECT_EQ (cancelButton.isVisible(), cancel.isNotEmpty());

        if (ok.isNotEmpty())
        {
            EXPECT_EQ (okButton.getButtonText(), ok);
            EXPECT_EQ (okButton.getBounds(), juce::Rectangle<int> (280, 110, 100, 20));
        }

        if (cancel.isNotEmpty())
        {
            EXPECT_EQ (cancelButton.getButtonText(), cancel);
            // Cancel takes the right-hand place when it is alone. Beside OK it moves to 170 and
            // ends at 270, which leaves a gap of 10 before OK at 280.
            EXPECT_EQ (cancelButton.getBounds(), juce::Rectangle<int> (ok.isNotEmpty() ? 170 : 280, 110, 100, 20));
        }
    }
};

TEST_P (Screens, UpdateFileErrorWhateverTheState)
{
    // The loop counts through the sequence values from not connected to failed and leaves out the
    // language screen, so it relies on those values being consecutive.
    for (int sequence = SEQ_NOT_CONNECTED; sequence <= SEQ_FAILED; ++sequence)
    {
        SCOPED_TRACE (sequence);
        show (sequence, 0);
        expectBlocks ({ { 105, 20, opening (slot (10)) } });
        EXPECT_EQ (textRows (component->getTextLayout()).front().top, 20.0f);
        // The single button is the cancel button, here carrying the text of slot 4, which is "OK"
        // in English.
        expectWidgets (false, false, {}, slot (4));
    }
}

TEST_P (Screens, NotConnected)
{
    show (SEQ_NOT_CONNECTED);
    auto blocks = instructionSteps (GetParam());
    // The heading goes in the row at 20, above step one at 36. Its text is slot 20, not slot 11,
    // which has a similar meaning.
    blocks.push_back ({ 105, 20, opening (slot (20)) });
    expectBlocks (blocks);
    expectWidgets (false, false, {}, slot (7));
}

TEST_P (Screens, FailedPutsItsErrorLineInTheHeaderRow)
{
    show (SEQ_FAILED);
    auto blocks = instructionSteps (GetParam());
    blocks.push_back ({ 105, 20, opening (slot (18)) });
    expectBlocks (blocks);

    // No header: the only text in the first row is the error line.
    const auto firstRow = rowAt (textRows (component->getTextLayout()), 20);
    // The whole row is compared, not just its opening, so any other text sharing the top of 20
    // would fail here.
    EXPECT_EQ (firstRow.trim(), slot (18).trim());
    expectWidgets (false, false, {}, slot (4));
}

TEST_P (Screens, ReadyShowsBothVersions)
{
    const int language = GetParam();
    show (SEQ_READY);

    // The Russian instruction starts 15 lower, and the version lines move with it because their
    // places are computed from this value.
    const float instructionTop = language == russian ? 51.0f : 36.0f;
    // The ready screen shows the instruction of step two without its number, so the three
    // characters of "2. " are dropped before the opening is taken.
    const auto stepTwo = slot (22).substring (3);   // without "2. "
    expectBlocks ({ { 20, 20, opening (slot (12)) },
                    { 20, instructionTop, opening (stepTwo) },
                    { 40, instructionTop + 30, opening (slot (13)) } });

    const auto rows = textRows (component->getTextLayout());
    // The versions stand on two rows 13 apart, 30 and 43 below the instruction: in English at 66
    // and 79. The controller's version comes first and the file's second.
    EXPECT_TRUE (rowAt (rows, instructionTop + 30).contains ("1.01")) << describe (rows);
    EXPECT_TRUE (rowAt (rows, instructionTop + 43).contains ("1.02")) << describe (rows);
    EXPECT_TRUE (rowAt (rows, instructionTop + 43).trimStart().startsWith (opening (slot (14)))) << describe (rows);
    expectWidgets (false, false, slot (5), slot (7));
}

TEST_P (Screens, Updating)
{
    show (SEQ_UPDATING);
    expectBlocks ({ { 20, 20, opening (slot (15)) }, { 40, 46, opening (slot (16)) } });
    // No button may show while the update runs; the progress bar is the only widget expected.
    expectWidgets (false, true, {}, {});
    EXPECT_EQ (component->getProgressBar().getBounds(), juce::Rectangle<int> (20, 70, 360, 20));
}

TEST_P (Screens, Complete)
{
    show (SEQ_COMPLETE);
    // The heading has no second block to follow it. Slot 4 again labels the cancel button, as on
    // the error screens.
    expectBlocks ({ { 20, 20, opening (slot (17)) } });
    expectWidgets (false, false, {}, slot (4));
}

// Every screen of every language: no glyph lies under a visible widget or past the window's edge.
TEST_P (Screens, NoTextUnderAWidgetOrPastAnEdge)
{
    struct Screen
    {
        const char* name;
        int sequence;
        int updateFileValid;
        int refusal;   // EACCES or EBUSY: a controller is there that may not be used
    };

    // Both refusals start from the not-connected sequence with a valid file, because the refusal
    // is applied on top of that screen.
    const Screen screens[] = {
        { "language", SEQ_SELECT_LANGUAGE, 1, 0 }, { "not connected", SEQ_NOT_CONNECTED, 1, 0 },
        { "no access", SEQ_NOT_CONNECTED, 1, EACCES }, { "in use", SEQ_NOT_CONNECTED, 1, EBUSY },
        { "ready", SEQ_READY, 1, 0 },              { "updating", SEQ_UPDATING, 1, 0 },
        { "complete", SEQ_COMPLETE, 1, 0 },        { "failed", SEQ_FAILED, 1, 0 },
        { "file error", SEQ_NOT_CONNECTED, 0, 0 },
    };

    // Converted to float so that glyph bounds are compared without being rounded first.
    const auto window = component->getLocalBounds().toFloat();

    for (const auto& screen : screens)
    {
        if (screen.sequence == SEQ_SELECT_LANGUAGE)
            MainComponentProbe::show (*component, SEQ_SELECT_LANGUAGE, 1, controllerVersion, fileVersion);
        else
            show (screen.sequence, screen.updateFileValid);

        // Comes after the screen is shown and before widgets and glyphs are read, so that the
        // layout examined is the one with the refusal.
        if (screen.refusal != 0)
            MainComponentProbe::denyAccess (*component, screen.refusal);

        // Gathered anew for each screen, as visibility changes between them. Every visible child
        // counts, the warning icon as well as the controls.
        std::vector<juce::Rectangle<float>> widgets;
        for (auto* child : component->getChildren())
            if (child->isVisible())
                widgets.push_back (child->getBounds().toFloat());

        // Without any glyph the loop below would check nothing and pass.
        ASSERT_GT (component->getTextLayout().getNumGlyphs(), 0) << screen.name;

        for (const auto& glyph : component->getTextLayout())
        {
            // A space draws nothing, so it may hang over an edge or a widget at the end of a row.
            if (glyph.isWhitespace())
                continue;

            // A hundredth of a pixel allows for the rounding of fitted text.
            const auto bounds = glyph.getBounds().reduced (0.01f);
            const auto character = juce::String::charToString (glyph.getCharacter());
            EXPECT_TRUE (window.contains (bounds)) << screen.name << ": \"" << character << "\" at " << bounds.toString();

            for (const auto& widget : widgets)
                EXPECT_FALSE (widget.intersects (bounds))
                    << screen.name << ": \"" << character << "\" at " << bounds.toString() << " under the widget at " << widget.toString();
        }
    }
}

// A controller that may not be used: the screen says why, in every language, and what to do or to
// expect about it: the texts of that reason, nothing of the other.
TEST_P (Screens, EachRefusalShowsItsOwnExplanation)
{
    for (const auto refusal : { AccessText::Refusal::mayNotOpen, AccessText::Refusal::inUse })
    {
        // The plain screen is brought up again for each reason, so the second one does not build
        // on the first.
        show (SEQ_NOT_CONNECTED);
        MainComponentProbe::denyAccess (*component, refusal == AccessText::Refusal::inUse ? EBUSY : EACCES);

        // Wrapping a text into rows can change its spaces and line feeds, so both sides are
        // compared without them. What remains is every other character, in order.
        auto withoutSpaces = [] (const juce::String& text) { return text.removeCharacters (" \n"); };
        juce::String shown;
        for (const auto& glyph : component->getTextLayout())
            shown += juce::String::charToString (glyph.getCharacter());

        // Only the heading has its %s replaced by the model; the remedy is compared as it stands.
        const auto heading = juce::String::fromUTF8 (AccessText::heading (refusal, GetParam())).replace ("%s", "QTX-44");
        // Equality over the whole layout, so a leftover heading or step of the not-connected
        // screen fails the test too.
        EXPECT_EQ (withoutSpaces (shown), withoutSpaces (heading + juce::String::fromUTF8 (AccessText::remedy (refusal, GetParam()))))
            << (refusal == AccessText::Refusal::inUse ? "in use" : "may not be opened");
    }
}

INSTANTIATE_TEST_SUITE_P (AllLanguages, Screens, testing::Range (0, numLanguages));

// The same step 2 is split by each language's own word order; which arguments land in which box.
TEST_F (MainComponentScreen, StepTwoPutsTheButtonNamesWhereEachLanguageWantsThem)
{
    // The words expected in each of the two rows, separated by spaces.
    struct Case { int language; const char* firstRow; const char* secondRow; };
    const Case cases[] = {
        { japanese, "SHIFT SYNC", "QTX-44" },
        { simplifiedChinese, "SHIFT", "SYNC QTX-44" },
        { traditionalChinese, "SHIFT", "SYNC QTX-44" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        chooseLanguage (c.language);
        MainComponentProbe::show (*component, SEQ_NOT_CONNECTED, 1, controllerVersion, fileVersion);
        const auto rows = textRows (component->getTextLayout());

        // Splits the list at its spaces and looks for each word separately, so the order within a
        // row does not matter: "SYNC QTX-44" asks for both words somewhere in the row.
        auto containsAll = [] (const juce::String& row, const char* words)
        {
            for (const auto& word : juce::StringArray::fromTokens (words, false))
                if (! row.contains (word))
                    return false;
            return true;
        };

        EXPECT_TRUE (containsAll (rowAt (rows, 52), c.firstRow)) << describe (rows);
        // The model belongs to the second row in all three languages, so finding it here means
        // that the arguments were divided at the wrong place.
        EXPECT_FALSE (rowAt (rows, 52).contains ("QTX-44")) << describe (rows);
        EXPECT_TRUE (containsAll (rowAt (rows, 65), c.secondRow)) << describe (rows);
    }

    // Korean keeps SHIFT, SYNC and the model, in that order, in one box of up to two rows.
    chooseLanguage (korean);
    MainComponentProbe::show (*component, SEQ_NOT_CONNECTED, 1, controllerVersion, fileVersion);
    const auto rows = textRows (component->getTextLayout());
    // The two rows are joined so that the order can be checked wherever the text wraps; a missing
    // second row adds nothing.
    const auto stepTwo = rowAt (rows, 52) + rowAt (rows, 65);
    EXPECT_LT (stepTwo.indexOf ("SHIFT"), stepTwo.indexOf ("SYNC")) << describe (rows);
    EXPECT_LT (stepTwo.indexOf ("SYNC"), stepTwo.indexOf ("QTX-44")) << describe (rows);
}

TEST_F (MainComponentScreen, ReadyInEnglishReadsAsTheTablesSay)
{
    // No language is chosen here: the test relies on the fixture starting in English. Version 0
    // shows the padding of the last two digits, as 0.00.
    MainComponentProbe::show (*component, SEQ_READY, 1, 0, 101);
    const auto rows = textRows (component->getTextLayout());

    EXPECT_TRUE (rowAt (rows, 20).startsWith ("Updates the version of your QTX-44 firmware.")) << describe (rows);
    EXPECT_TRUE (rowAt (rows, 36).startsWith ("Start your QTX-44 in update mode")) << describe (rows);
    EXPECT_EQ (rowAt (rows, 66).trimEnd(), "Current Version: Ver. 0.00");
    EXPECT_EQ (rowAt (rows, 79).trimEnd(), "Update Version: Ver. 1.01");
}

TEST_F (MainComponentScreen, NotConnectedInEnglishReadsAsTheTablesSay)
{
    // The current version is -1 here, as there is no controller to give one.
    MainComponentProbe::show (*component, SEQ_NOT_CONNECTED, 1, -1, 101);
    const auto rows = textRows (component->getTextLayout());

    EXPECT_EQ (rowAt (rows, 20), "Your QTX-44 is not recognized.");
    EXPECT_EQ (rowAt (rows, 36), "1. Connect your QTX-44 and computer using a USB cable.");
    EXPECT_TRUE (rowAt (rows, 52).startsWith ("2. Start your QTX-44 in update mode")) << describe (rows);
    EXPECT_EQ (rowAt (rows, 96), "3. Restart this program.");
}

// The headings of the language, ready and updating screens are bold; the completion text is plain.
TEST_F (MainComponentScreen, HeadingsBoldCompletionPlain)
{
    const auto fontName = TxtLoader::getInstance()->getFont();
    auto firstRowWidth = [this]
    {
        const auto& layout = component->getTextLayout();
        // The first glyph fixes the row. Glyphs with the same top belong to it, and the last one
        // that is not whitespace gives the right edge, so trailing spaces do not count.
        const float top = layout.begin()->getBounds().getY();
        float right = 0;
        for (const auto& glyph : layout)
            if (glyph.getBounds().getY() == top && ! glyph.isWhitespace())
                right = glyph.getRight();
        return right - layout.begin()->getLeft();
    };
    auto width = [&] (const juce::String& text, int style)
    {
        // The width the text would have unsqueezed at a height of 13. It depends on the style,
        // which is how bold and plain are told apart.
        return juce::Font (fontName, 13.0f, style).getStringWidthFloat (text);
    };

    MainComponentProbe::show (*component, SEQ_UPDATING, 1, 101, 102);
    EXPECT_NEAR (firstRowWidth(), width ("Updating your QTX-44 firmware.", juce::Font::bold), 0.01f);

    MainComponentProbe::show (*component, SEQ_COMPLETE, 1, 101, 102);
    const auto complete = slot (17).replace ("%s", "QTX-44");
    // A longer text would be wrapped or squeezed, and its width on screen would then say nothing
    // about the style.
    ASSERT_LT (width (complete, juce::Font::plain), 360.0f);   // one row, unsqueezed
    EXPECT_NEAR (firstRowWidth(), width (complete, juce::Font::plain), 0.01f);
}

// A final screen stays whatever is asked afterwards.
TEST_F (MainComponentScreen, FinalScreensRefuseEveryChange)
{
    for (int final : { SEQ_COMPLETE, SEQ_FAILED })
    {
        // The probe can move from the complete screen to the failed one on the second pass, while
        // updateSequence below must not leave either.
        MainComponentProbe::show (*component, final, 1, 101, 102);
        for (int requested = SEQ_SELECT_LANGUAGE; requested <= SEQ_FAILED; ++requested)
            component->updateSequence (requested);
        EXPECT_EQ (component->getSequence(), final);
    }

    // An invalid file keeps the error screen past the language screen.
    MainComponentProbe::show (*component, SEQ_NOT_CONNECTED, 0, -1, -1);
    component->updateSequence (SEQ_READY);
    EXPECT_EQ (component->getSequence(), SEQ_NOT_CONNECTED);
}
