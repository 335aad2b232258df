// What a screen reader finds of each screen in each language: the drawn texts as passages where
// their glyphs lie, clear of the widgets, in reading order; the warning icon named where it is shown;
// and not one pixel changed by them.
#include "ScreenFixture.h"
#include "ScreenReading.h"

namespace
{
    // Versions are counted in hundredths: the ready screen prints 101 as 1.01 and 102 as 1.02. The
    // two differ so that the version test can tell the passages apart.
    constexpr int controllerVersion = 101, fileVersion = 102;

    // One state to show, and whether the warning icon must be visible in it. The name only labels
    // a failure.
    struct Screen
    {
        const char* name;
        int sequence;
        int updateFileValid;
        bool warning;
    };

    // The file error row asks for the ready sequence with an invalid file: the invalid file
    // decides what is shown, so the icon is expected although the plain ready row has none.
    const Screen screens[] = {
        { "language", SEQ_SELECT_LANGUAGE, 1, false },
        { "not connected", SEQ_NOT_CONNECTED, 1, true },
        { "ready", SEQ_READY, 1, false },
        { "updating", SEQ_UPDATING, 1, false },
        { "complete", SEQ_COMPLETE, 1, false },
        { "failed", SEQ_FAILED, 1, true },
        { "file error", SEQ_READY, 0, true },
    };

    // An exact comparison without tolerance, unlike the one made against the committed pictures,
    // because both images come from the same component in the same run. The loops take their size
    // from the first image, so the second must be at least as large.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                    return false;

        return true;
    }
}

// The parameter is the language index, so each test below runs once for each language.
class ScreenReading : public MainComponentScreen, public testing::WithParamInterface<int>
{
protected:
    // The base fixture is set up before the language is chosen, so a test body starts with its
    // language already in place.
    void SetUp() override
    {
        MainComponentScreen::SetUp();
        chooseLanguage (GetParam());
    }

    // Collects the visible passages in the order of the component's children, and the tests take
    // that order as the reading order. The pointers stay owned by the component, so call this
    // after placePassages and don't keep them beyond the next layout.
    std::vector<TextPassage*> passages() const
    {
        std::vector<TextPassage*> found;

        for (auto* child : component->getChildren())
            if (auto* passage = dynamic_cast<TextPassage*> (child); passage != nullptr && passage->isVisible())
                found.push_back (passage);

        return found;
    }

    // Returns the icon even when it is hidden, so that a test can check its visibility, and null
    // when there is none.
    MeaningfulImage* icon() const
    {
        for (auto* child : component->getChildren())
            if (auto* image = dynamic_cast<MeaningfulImage*> (child))
                return image;

        return nullptr;
    }

    std::vector<juce::Component*> widgets() const
    {
        std::vector<juce::Component*> shown;

        // The casts give the four different control types one common pointer type, which the
        // braced list needs to be iterated.
        for (auto* control : { (juce::Component*) &component->getLangBox(), (juce::Component*) &component->getProgressBar(),
                               (juce::Component*) &component->getOkButton(), (juce::Component*) &component->getCancelButton() })
            if (control->isVisible())
                shown.push_back (control);

        return shown;
    }
};

TEST_P (ScreenReading, PassagesStandWhereTheirGlyphsAreAndChangeNoPixel)
{
    for (const auto& screen : screens)
    {
        SCOPED_TRACE (screen.name);
        MainComponentProbe::show (*component, screen.sequence, screen.updateFileValid, controllerVersion, fileVersion);
        // Drawn before the passages are placed for this screen, as the reference for the pixel
        // comparison at the end of the loop.
        const auto drawn = snapshot();

        MainComponentProbe::placePassages (*component);
        const auto found = passages();
        ASSERT_FALSE (found.empty());

        // Starts empty, and a union with an empty rectangle yields the other one, so the origin is
        // not drawn in. Whitespace is left out because it draws nothing. Fractional glyph bounds
        // are rounded outward to compare with the whole-pixel bounds of components.
        juce::Rectangle<int> glyphs;
        for (const auto& glyph : component->getTextLayout())
            if (! glyph.isWhitespace())
                glyphs = glyphs.getUnion (glyph.getBounds().getSmallestIntegerContainer());

        juce::Rectangle<int> covered;
        // Starts below zero so that a first passage at the very top passes. Equal tops are
        // accepted later, since passages may share a row.
        int previousTop = -1;

        for (const auto* passage : found)
        {
            const auto text = passage->getText();
            EXPECT_TRUE (text.isNotEmpty() && text == text.trim() && ! text.containsChar ('\n')) << text;
            EXPECT_EQ (passage->getTitle(), text);
            EXPECT_TRUE (component->getLocalBounds().contains (passage->getBounds())) << text;
            EXPECT_GE (passage->getY(), previousTop) << "out of reading order: " << text;
            previousTop = passage->getY();
            covered = covered.getUnion (passage->getBounds());

            for (const auto* widget : widgets())
                EXPECT_FALSE (passage->getBounds().intersects (widget->getBounds())) << text << " lies on a widget";
        }

        // Together they take the place of every glyph drawn.
        EXPECT_TRUE (covered.contains (glyphs)) << covered.toString() << " does not hold " << glyphs.toString();

        // Stops the test here when there is no icon, because the next lines dereference it. Its
        // place and name are checked on every screen, also where it is hidden.
        ASSERT_NE (icon(), nullptr);
        EXPECT_EQ (icon()->isVisible(), screen.warning);
        EXPECT_EQ (icon()->getBounds(), juce::Rectangle<int> (20, 15, 64, 64));
        EXPECT_EQ (icon()->getTitle(), juce::String::fromUTF8 (warningIconName (GetParam())));

        // Laid out again with the stand-ins in place, the screen is drawn as it was without them.
        MainComponentProbe::show (*component, screen.sequence, screen.updateFileValid, controllerVersion, fileVersion);
        EXPECT_TRUE (sameImages (drawn, snapshot())) << "the stand-ins changed the screen's pixels";
    }
}

TEST_P (ScreenReading, EachVersionIsAPassageOfItsOwn)
{
    MainComponentProbe::show (*component, SEQ_READY, 1, controllerVersion, fileVersion);
    MainComponentProbe::placePassages (*component);
    const auto found = passages();

    // Three passages at least: a heading and the two versions, which come last. The check also
    // keeps size() - 2 from wrapping around below.
    ASSERT_GE (found.size(), 3u);
    EXPECT_TRUE (found[found.size() - 2]->getText().contains ("1.01")) << found[found.size() - 2]->getText();
    EXPECT_TRUE (found.back()->getText().contains ("1.02")) << found.back()->getText();
    EXPECT_TRUE (found.front()->getText().contains ("QTX-44")) << "the heading names the model: " << found.front()->getText();
}

TEST_P (ScreenReading, TheScreenIsNamedByItsHeadingAndDescribedByTheRest)
{
    MainComponentProbe::show (*component, SEQ_READY, 1, controllerVersion, fileVersion);
    MainComponentProbe::placePassages (*component);
    const auto found = passages();
    const auto handler = component->createAccessibilityHandler();

    ASSERT_GE (found.size(), 3u);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), found.front()->getText());
    // Only the two ends of the description are compared, so the test does not depend on how the
    // passages between them are joined.
    EXPECT_TRUE (handler->getDescription().startsWith (found[1]->getText())) << handler->getDescription();
    EXPECT_TRUE (handler->getDescription().endsWith (found.back()->getText())) << handler->getDescription();
}

TEST_P (ScreenReading, TheLanguageBoxIsDescribedByThePrompt)
{
    // No screen is shown first: this is the state the fixture is in once the language has been
    // chosen. Slot 9 is the prompt, in English "Please select a language."
    EXPECT_EQ (component->getLangBox().getDescription(), slot (9));
    EXPECT_EQ (component->getLangBox().getText(), TxtLoader::getInstance()->getLang ((unsigned int) GetParam()));
}

// The end of the range is exclusive: languages 0 to 11.
INSTANTIATE_TEST_SUITE_P (AllLanguages, ScreenReading, testing::Range (0, 12));
