#include "CustomLookAndFeel.h"

#include "TxtLoader.h"

namespace
{
    // A closed rectangle outline, corners of radius `cs` where asked, visited clockwise from top-left.
    void createRoundedPath (juce::Path& path, float x, float y, float w, float h, float cs,
                            bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
    {
        constexpr float pi = juce::MathConstants<float>::pi;
        const float cs2 = 2.0f * cs;

        if (curveTopLeft)
        {
            path.startNewSubPath (x, y + cs);
            path.addArc (x, y, cs2, cs2, pi * 1.5f, pi * 2.0f);
        }
        else
        {
            path.startNewSubPath (x, y);
        }

        if (curveTopRight)
        {
            path.lineTo (x + w - cs, y);
            path.addArc (x + w - cs2, y, cs2, cs2, 0.0f, pi * 0.5f);
        }
        else
        {
            path.lineTo (x + w, y);
        }

        if (curveBottomRight)
        {
            path.lineTo (x + w, y + h - cs);
            path.addArc (x + w - cs2, y + h - cs2, cs2, cs2, pi * 0.5f, pi);
        }
        else
        {
            path.lineTo (x + w, y + h);
        }

        if (curveBottomLeft)
        {
            path.lineTo (x + cs, y + h);
            path.addArc (x, y + h - cs2, cs2, cs2, pi, pi * 1.5f);
        }
        else
        {
            path.lineTo (x, y + h);
        }

        path.closeSubPath();
    }
}

void BtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool /*isMouseOverButton*/, bool isButtonDown)
{
    // A side that touches a neighbouring button keeps almost no inset and square corners.
    auto inset = [] (bool connected) { return connected ? 0.1f : 0.5f; };
    const float left = inset (button.isConnectedOnLeft());
    const float right = inset (button.isConnectedOnRight());
    const float top = inset (button.isConnectedOnTop());
    const float bottom = inset (button.isConnectedOnBottom());

    drawBackground (g, left, top, (float) button.getWidth() - left - right, (float) button.getHeight() - top - bottom,
                    backgroundColour, 1.0f, -1.0f,
                    button.isConnectedOnLeft(), button.isConnectedOnRight(),
                    button.isConnectedOnTop(), button.isConnectedOnBottom(), isButtonDown);
}

void BtnLookAndFeel::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> control, bool lozenge)
{
    const auto ring = control.expanded (2.0f);
    const float corner = lozenge ? ring.getHeight() / 2.0f : 3.0f;
    juce::Path outline;
    createRoundedPath (outline, ring.getX(), ring.getY(), ring.getWidth(), ring.getHeight(), corner, true, true, true, true);
    g.setColour (juce::Colour (focusColour));
    g.strokePath (outline, juce::PathStrokeType (1.5f));
}

void BtnLookAndFeel::drawBackground (juce::Graphics& g, float x, float y, float width, float height,
                                     const juce::Colour& colour, float outlineThickness, float cornerSize,
                                     bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                                     bool isButtonDown)
{
    if (width <= outlineThickness || height <= outlineThickness)
        return;

    const float cs = cornerSize < 0 ? juce::jmin (width * 0.5f, height * 0.5f) : cornerSize;

    juce::Path outline;
    createRoundedPath (outline, x, y, width, height, cs,
                       ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                       ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));

    const juce::Colour topColour (isButtonDown ? 0xFFB9C8F0 : 0xFFFFFFFF);
    const juce::Colour middleColour = isButtonDown ? juce::Colour (0xFF529CE7) : colour.darker (0.2f);
    const juce::Colour bottomColour (isButtonDown ? 0xFF8CDEFD : 0xFFFFFFFF);

    juce::ColourGradient gradient (topColour, 0.0f, y, bottomColour, 0.0f, y + height, false);
    gradient.addColour (0.5, middleColour);
    g.setGradientFill (gradient);
    g.fillPath (outline);

    g.setColour (colour.darker (0.7f));
    g.strokePath (outline, juce::PathStrokeType (outlineThickness, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
}

void ProgressLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                                           double progressValue, const juce::String& textToShow)
{
    g.fillAll (progressBar.findColour (juce::ProgressBar::backgroundColourId));

    juce::ColourGradient gradient (juce::Colour (0xFFA7A7A7), 2.0f, 2.0f,
                                   juce::Colour (0xFF6C6C6C), 2.0f, (float) height - 4.0f, false);
    gradient.addColour (0.5, juce::Colour (0xFF646464));
    g.setGradientFill (gradient);

    const auto span = (double) width - 4.0;
    g.fillRect (juce::Rectangle<float> (2.0f, 2.0f, (float) juce::jlimit (0.0, span, progressValue * span),
                                        (float) height - 4.0f));

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (g.getCurrentFont().withHeight ((float) height * 0.8f).withStyle (juce::Font::plain));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void LangLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (area.getPosition());

    const int width = area.getWidth();
    const int height = area.getHeight();
    const float middle = (float) height * 0.5f;

    if (isSeparator)
    {
        g.setColour (juce::Colour (0x33000000));
        g.drawLine (5.5f, middle, (float) width - 5.5f, middle);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.drawLine (5.5f, middle + 1.0f, (float) width - 5.5f, middle + 1.0f);
        return;
    }

    const auto itemColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour (juce::Colour (highlightColour));
        g.fillRect (1, 1, width - 2, height - 2);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (itemColour);
    }

    if (! isActive)
        g.setOpacity (0.3f);

    // Glyphs the menu font lacks come from the item's own language typeface while it is drawn.
    const juce::String previousFallback = juce::Font::getFallbackFontName();
    const auto* texts = TxtLoader::getInstance();

    for (unsigned int index = 0; index < (unsigned int) numLanguages; ++index)
    {
        if (text.equalsIgnoreCase (texts->getLang (index)))
        {
            juce::Font::setFallbackFontName (texts->getFont (index));
            break;
        }
    }

    auto font = getPopupMenuFont();

    if (font.getHeight() > (float) height / 1.3f)
        font.setHeight ((float) height / 1.3f);

    g.setFont (font);

    const int leftBorder = (height * 5) / 4;
    const int rightBorder = 4;

    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 1.0f, (float) leftBorder - 4.0f, (float) height - 2.0f),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        const float ascent = font.getAscent();
        g.fillPath (tick, tick.getTransformToScaleToFit (2.0f, middle - ascent * 0.5f, (float) leftBorder - 4.0f,
                                                         ascent, true));
    }

    g.drawFittedText (text, leftBorder, 0, width - (leftBorder + rightBorder), height,
                      juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, leftBorder, 0, width - (leftBorder + 8), height,
                    juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const float arrowX = (float) width - (float) height * 0.6f;

        juce::Path arrow;
        arrow.addTriangle (arrowX, middle - arrowHeight * 0.5f, arrowX, middle + arrowHeight * 0.5f,
                           arrowX + arrowHeight * 0.6f, middle);
        g.fillPath (arrow);
    }

    juce::Font::setFallbackFontName (previousFallback);
}
