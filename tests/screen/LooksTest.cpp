// The button, progress bar and pop-up item looks, drawn into images and read back pixel by pixel.
#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // The body colour of the fixture's button; the greys expected below are worked out from it.
    const juce::Colour windowGrey (0xFFEAEAEA);

    // Channels may differ by this much where a gradient is sampled between its exact stops.
    void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* where)
    {
        // Alpha is not compared, so a test that cares whether a pixel is clear or opaque has to
        // check that itself.
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << where << ": " << actual.toString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where << ": " << actual.toString();
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << where << ": " << actual.toString();
    }

    juce::Image drawButton (AlineButton& button, bool isMouseOver, bool isDown)
    {
        // The image starts fully clear, so a pixel that the button does not paint keeps alpha 0.
        // The mouse states are passed in as arguments, and no window or real mouse is needed.
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintButton (g, isMouseOver, isDown);
        return image;
    }

    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        // The walk covers the size of `a`, so both images must be equally large, as two drawings
        // of one button are.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // The darkest pixel in a rectangle: fully covered label pixels show the label colour itself.
    juce::Colour darkest (const juce::Image& image, juce::Rectangle<int> area)
    {
        // An area with nothing darker gives white. Brightness ignores alpha and a clear pixel
        // reads as black, so the area has to lie wholly inside the painted body.
        juce::Colour result = juce::Colours::white;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < result.getBrightness())
                    result = image.getPixelAt (x, y);
        return result;
    }
}

class ButtonLook : public testing::Test
{
protected:
    void SetUp() override
    {
        // At a height of 24 the round ends have a radius of 12, so columns 12 to 87 are straight
        // and can be sampled without meeting the curve. Each test gets a new button, and changes
        // of size, text or state do not carry over.
        button.setSize (100, 24);
        button.setColour (juce::TextButton::buttonColourId, windowGrey);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF80C0FF));
        button.setStyle (juce::Font::bold);
    }

    AlineButton button { "OK" };
};

TEST_F (ButtonLook, RestingBodyIsAWhiteGreyWhiteLozengeWithADarkerOutline)
{
    const auto image = drawButton (button, false, false);

    // The gradient runs from y 0.5 to 23.5: its middle stop, 0xEAEAEA darkened by 0.2, sits at 12.
    expectNear (image.getPixelAt (20, 12), juce::Colour (0xFFC3C3C3), 2, "middle");
    // Darkening divides each channel by one plus the amount: 0xEA is 234, and 234 / 1.2 = 195 =
    // 0xC3 for the middle. For the outline, 234 / 1.7 is 137, or 0x89. Row 2 already lies a little
    // below the white stop, hence the wide tolerance here.
    expectNear (image.getPixelAt (20, 2), juce::Colour (0xFFFFFFFF), 30, "near the top");
    // Red falls from row 2 to row 6 and rises from row 12 to row 18, which a flat body or a
    // gradient in one direction could not do.
    EXPECT_GT (image.getPixelAt (20, 2).getRed(), image.getPixelAt (20, 6).getRed());
    EXPECT_LT (image.getPixelAt (20, 12).getRed(), image.getPixelAt (20, 18).getRed());

    // The outline, 0xEAEAEA darkened by 0.7, one pixel along the straight top and bottom edges.
    expectNear (image.getPixelAt (50, 0), juce::Colour (0xFF898989), 1, "top edge");
    expectNear (image.getPixelAt (50, 23), juce::Colour (0xFF898989), 1, "bottom edge");

    // Half-circle ends of radius 12: the corners stay clear, the middle of each end is outlined.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    // This mirrors (1, 1). The centre of that pixel is about 14.8 away from the arc's centre at
    // (12, 12), beyond the radius of 12.
    EXPECT_EQ (image.getPixelAt (98, 22).getAlpha(), 0);
    // The outermost column is touched by the curve and smoothed, so nearly opaque is enough.
    EXPECT_GT (image.getPixelAt (0, 12).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (99, 12).getAlpha(), 200);
}

TEST_F (ButtonLook, PressedBodyTurnsBlueAndKeepsTheOutline)
{
    const auto image = drawButton (button, false, true);

    expectNear (image.getPixelAt (20, 12), juce::Colour (0xFF529CE7), 3, "middle");
    // Rows 1 and 22 are the first ones inside the outline and lie a little way into the gradient,
    // so they get a tolerance of 12 where the middle needs 3.
    expectNear (image.getPixelAt (20, 1), juce::Colour (0xFFB9C8F0), 12, "top");
    expectNear (image.getPixelAt (20, 22), juce::Colour (0xFF8CDEFD), 12, "bottom");
    expectNear (image.getPixelAt (50, 0), juce::Colour (0xFF898989), 1, "top edge");
}

TEST_F (ButtonLook, HoveringChangesNothing)
{
    // Within each pair only the hover flag differs; the first pair is at rest and the second is
    // pressed.
    EXPECT_TRUE (sameImage (drawButton (button, false, false), drawButton (button, true, false)));
    EXPECT_TRUE (sameImage (drawButton (button, false, true), drawButton (button, true, true)));
}

TEST_F (ButtonLook, LabelIsNearBlackInEveryState)
{
    // Columns 30 to 69 and rows 4 to 19 hold the label and stay clear of the outline and the
    // transparent corners, which would read as darker than the text.
    const juce::Rectangle<int> label (30, 4, 40, 16);
    EXPECT_EQ (darkest (drawButton (button, false, false), label), juce::Colour (AlineButton::labelColour));
    EXPECT_EQ (darkest (drawButton (button, true, true), label), juce::Colour (AlineButton::labelColour));

    button.setToggleState (true, juce::dontSendNotification);
    // Toggled and disabled at once: fading the label of a disabled button would lighten its
    // darkest pixel, and the exact comparison would fail.
    button.setEnabled (false);
    const auto toggled = drawButton (button, false, false);
    EXPECT_EQ (darkest (toggled, label), juce::Colour (AlineButton::labelColour));
    // Toggled on, the body takes the on colour: its middle stop is 0x80C0FF darkened by 0.2.
    expectNear (toggled.getPixelAt (20, 12), juce::Colour (0xFF6AA0D4), 5, "toggled middle");
}

TEST_F (ButtonLook, TooNarrowOrFlatButtonsDrawNoBody)
{
    for (auto size : { juce::Point<int> (2, 20), juce::Point<int> (60, 2) })
    {
        // Without a text, any painted pixel has to come from the body. One size is too narrow and
        // the other too flat, so each direction is tried alone.
        button.setButtonText ({});
        button.setSize (size.x, size.y);
        const auto image = drawButton (button, false, false);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << size.x << " x " << size.y << " at " << x << ", " << y;
    }
}

TEST_F (ButtonLook, ConnectedLeftEdgeIsSquare)
{
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto image = drawButton (button, false, false);
    // The top-left corner is drawn now; the right end stays round.
    EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (99, 0).getAlpha(), 0);
}

TEST_F (ButtonLook, SettingTextAlwaysRepaints)
{
    // Every repaint request of a component reaches its cached image first.
    struct RepaintCounter : juce::CachedComponentImage
    {
        // A reference to a local of the test, so the counter must be gone before that local is.
        int& count;
        explicit RepaintCounter (int& c) : count (c) {}
        void paint (juce::Graphics&) override {}
        // A request may be for the whole component or for a part of it, so both overloads count.
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
    };

    int repaints = 0;
    // JUCE drops repaint requests of a component that is not visible, and the counter would not
    // hear of them.
    button.setVisible (true);
    // The button takes ownership of the counter.
    button.setCachedComponentImage (new RepaintCounter (repaints));

    button.setButtonText ("OK");
    EXPECT_GE (repaints, 1);
    EXPECT_EQ (button.getButtonText(), "OK");

    // Counting starts again, so the new text has to bring a repaint of its own.
    repaints = 0;
    button.setButtonText ("Start");
    EXPECT_GE (repaints, 1);
    EXPECT_EQ (button.getButtonText(), "Start");

    // Deletes the counter while `repaints` still exists. The button belongs to the fixture and
    // outlives this function, so its counter would otherwise refer to a dead local.
    button.setCachedComponentImage (nullptr);
}

TEST (ButtonLabel, HeightFollowsTheButtonUpToThirteen)
{
    // The rows a capital H inks tell the font height it was drawn with.
    auto inkHeight = [] (const juce::Image& image)
    {
        // The limits start outside the image: with no ink the result is negative, -40 for a 40-row
        // image, and cannot be mistaken for a height. Clear pixels have a red of 0 too, which is
        // why alpha is tested as well.
        int top = image.getHeight(), bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 200 && image.getPixelAt (x, y).getRed() < 60)
                    top = juce::jmin (top, y), bottom = juce::jmax (bottom, y);
        return bottom - top + 1;
    };
    // Measures the same letter drawn directly at a known font height, so that the expected rows
    // come from the installed font rather than from fixed numbers.
    auto referenceH = [&] (float fontHeight)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (fontHeight));
        g.drawText ("H", 0, 0, 40, 40, juce::Justification::centred, false);
        return inkHeight (image);
    };

    // If both heights inked the same number of rows, or none, the comparisons below would prove
    // nothing.
    ASSERT_LT (referenceH (8.0f), referenceH (13.0f));

    struct Case { int buttonHeight; float fontHeight; };
    // The font is 0.8 of the button's height, at most 13: 10 gives 8 and 16 gives 12.8, while 20
    // would give 16 and 40 would give 32, and both stop at 13.
    for (const auto c : { Case { 10, 8.0f }, Case { 16, 12.8f }, Case { 20, 13.0f }, Case { 40, 13.0f } })
    {
        AlineButton button ("H");
        button.setSize (60, c.buttonHeight);
        // A white body leaves only the label dark.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        // The outline does not count as ink: white darkened by 0.7 is 255 / 1.7 = 150, well above
        // the limit of 60.
        EXPECT_EQ (inkHeight (drawButton (button, false, false)), referenceH (c.fontHeight)) << "button " << c.buttonHeight;
    }
}

class ProgressLook : public testing::Test
{
protected:
    juce::Image draw (double value, const juce::String& text)
    {
        // The look is called directly with its size and value, so the bar itself needs no size and
        // `progress` stays at 0.
        bar.setColour (juce::ProgressBar::backgroundColourId, background);
        juce::Image image (juce::Image::ARGB, 300, 20, true);
        juce::Graphics g (image);
        look.drawProgressBar (g, bar, 300, 20, value, text);
        return image;
    }

    const juce::Colour background { 0xFF080808 };
    // The bar keeps a reference to this value, so it is declared before the bar and outlives it.
    double progress = 0;
    juce::ProgressBar bar { progress };
    ProgressLookAndFeel look;
};

TEST_F (ProgressLook, HalfOfA300WideBarSpansTwoTo150)
{
    // A border of 2 on each side leaves 296 columns; half of them is 148, which fills columns 2 to
    // 149.
    const auto image = draw (0.5, {});

    // Rows 2 to 17 are bar; the gradient runs from 0xA7A7A7 at 2 through 0x646464 at 9 to
    // 0x6C6C6C at 16, and the two rows below it keep the end colour.
    for (int y = 2; y < 18; ++y)
    {
        EXPECT_EQ (image.getPixelAt (2, y), image.getPixelAt (149, y)) << y;   // constant across
        EXPECT_EQ (image.getPixelAt (1, y), background) << y;
        EXPECT_EQ (image.getPixelAt (150, y), background) << y;
    }

    // The upper ramp drops 67 levels, 0xA7 to 0x64, in 7 rows, almost 10 a row, so sampling half a
    // row off shifts the colour by about 5. The lower ramp rises by 8 in all and allows a closer
    // match.
    expectNear (image.getPixelAt (50, 2), juce::Colour (0xFFA7A7A7), 6, "top");
    expectNear (image.getPixelAt (50, 9), juce::Colour (0xFF646464), 3, "middle");
    expectNear (image.getPixelAt (50, 17), juce::Colour (0xFF6C6C6C), 1, "bottom");
    EXPECT_EQ (image.getPixelAt (50, 1), background);
    EXPECT_EQ (image.getPixelAt (50, 18), background);
}

TEST_F (ProgressLook, ValueIsClampedAndNegativeShowsNothing)
{
    // Clamped to 1, the value fills all 296 columns, 2 to 297; unclamped, 1.7 would run over the
    // right border.
    const auto full = draw (1.7, {});
    EXPECT_NE (full.getPixelAt (297, 10), background);
    EXPECT_EQ (full.getPixelAt (298, 10), background);

    // JUCE uses a negative value for progress of unknown length, which its stock looks animate;
    // here it has to look the same as 0.
    for (double value : { 0.0, -1.0 })
    {
        const auto empty = draw (value, {});
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ (empty.getPixelAt (x, y), background) << value << " at " << x << ", " << y;
    }
}

TEST_F (ProgressLook, TextIsWhiteAndCentredOverTheWholeBar)
{
    // At 0 no bar is drawn, so every pixel that differs from the background belongs to the text.
    const auto image = draw (0.0, "0%");
    int left = 300, right = -1, white = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 300; ++x)
            if (image.getPixelAt (x, y) != background)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                white += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;
            }

    EXPECT_GT (white, 10);
    // Centring over the filled part, which is empty here, would put the text near the left edge
    // instead of at 150. The 2 pixels allow for the uneven margins of the glyphs.
    EXPECT_NEAR ((left + right) / 2.0, 150.0, 2.0);
}

class PopupItemLook : public testing::Test
{
protected:
    // Records the fallback typeface in force when the item asks for its font, mid-drawing.
    struct RecordingLook : LangLookAndFeel
    {
        juce::String fallbackWhileDrawing;
        juce::Font getPopupMenuFont() override
        {
            fallbackWhileDrawing = juce::Font::getFallbackFontName();
            return LangLookAndFeel::getPopupMenuFont();
        }
    };

    void SetUp() override
    {
        setenv ("LANGUAGE", "en", 1);
        TxtLoader::createInstance();
        // Marks the fallback that was in force beforehand: seen during a drawing, it means that no
        // language was chosen; seen after, that the old value was put back.
        juce::Font::setFallbackFontName ("Sentinel Sans");
    }

    void TearDown() override { TxtLoader::releaseInstance(); }

    juce::Image draw (const juce::String& text, bool highlighted, bool ticked, bool active = true, int height = 20)
    {
        juce::Image image (juce::Image::ARGB, 200, height, true);
        juce::Graphics g (image);
        // On an opaque white ground brightness measures ink: untouched pixels read 1, whereas
        // clear ones would read as black.
        g.fillAll (juce::Colours::white);
        look.drawPopupMenuItem (g, { 0, 0, 200, height }, false, active, highlighted, ticked, false, text, {},
                                nullptr, nullptr);
        return image;
    }

    static int firstInkColumn (const juce::Image& image)
    {
        // Goes column by column, so the first hit is the leftmost ink. Pixels at half brightness
        // or lighter, such as faint smoothing, are passed over, and -1 means no ink.
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                    return x;
        return -1;
    }

    RecordingLook look;
};

TEST_F (PopupItemLook, EachNameDrawsWithItsOwnLanguageAsFallbackThenRestores)
{
    const auto* texts = TxtLoader::getInstance();

    struct Case { juce::String text; juce::String expected; };
    // ENGLISH in capitals still finds language 0, so case does not matter. Klingon belongs to no
    // language and leaves the fallback as it was.
    const Case cases[] = {
        { juce::String::fromUTF8 ("日本語"), texts->getFont (11) },
        { juce::String::fromUTF8 ("한국어"), texts->getFont (10) },
        { "ENGLISH", texts->getFont (0) },
        { "Klingon", "Sentinel Sans" },
    };

    for (const auto& c : cases)
    {
        draw (c.text, false, false);
        EXPECT_EQ (look.fallbackWhileDrawing, c.expected) << c.text;
        EXPECT_EQ (juce::Font::getFallbackFontName(), "Sentinel Sans") << c.text;
    }
}

TEST_F (PopupItemLook, HighlightIsANavyBarInsetByOne)
{
    const auto image = draw ("English", true, false);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (LangLookAndFeel::highlightColour));
    // In an item of 200 by 20 the bar ends at column 198 and row 18, one short of the last ones.
    EXPECT_EQ (image.getPixelAt (198, 18), juce::Colour (LangLookAndFeel::highlightColour));
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (199, 19), juce::Colours::white);

    // The text is white on the bar.
    bool whiteText = false;
    // Row 10 from column 25 on lies inside the bar, so white found there is text and not the
    // ground around the bar.
    for (int x = 25; x < 80; ++x)
        whiteText = whiteText || image.getPixelAt (x, 10) == juce::Colours::white;
    EXPECT_TRUE (whiteText);
}

TEST_F (PopupItemLook, TextStartsAfterTheLeftBorderAndOnlyTheSelectedItemHasATick)
{
    struct Case { int height; int border; };
    // The border is 1.25 times the height, cut to whole pixels: 20 gives 25, and 17 gives 21.25
    // and so 21.
    for (const auto c : { Case { 20, 25 }, Case { 17, 21 } })
    {
        const auto plain = draw ("English", false, false, true, c.height);
        EXPECT_GE (firstInkColumn (plain), c.border) << c.height;
        // The letter E may begin up to 2 pixels in because of its own left margin.
        EXPECT_LE (firstInkColumn (plain), c.border + 2) << c.height;

        const auto ticked = draw ("English", false, true, true, c.height);
        EXPECT_GE (firstInkColumn (ticked), 2) << c.height;
        // The plain item has its first ink at the border or after it, so ink this far to the left
        // must be the tick.
        EXPECT_LT (firstInkColumn (ticked), c.border - 4) << c.height;
    }
}

TEST_F (PopupItemLook, InactiveItemIsDrawnAtThirtyPercent)
{
    const auto image = draw ("English", false, false, false);
    float darkestBrightness = 1.0f;
    for (int y = 0; y < 20; ++y)
        for (int x = 25; x < 100; ++x)
            darkestBrightness = juce::jmin (darkestBrightness, image.getPixelAt (x, y).getBrightness());
    // Black at 30 percent over white leaves 1 - 0.3 = 0.7. Taking the darkest pixel finds one that
    // the text covers fully, without smoothing.
    EXPECT_NEAR (darkestBrightness, 0.7f, 0.02f);
}
