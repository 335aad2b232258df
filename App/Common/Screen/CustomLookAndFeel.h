#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's own looks. Each starts from JUCE's classic look, whose defaults (pop-up menu font of
// height 17, black item text, white highlighted text) the drawings below rely on.

// The body of an AlineButton: a lozenge with a vertical three-stop gradient and a darker outline.
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    static void drawBackground (juce::Graphics& g, float x, float y, float width, float height,
                                const juce::Colour& colour, float outlineThickness, float cornerSize,
                                bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                                bool isButtonDown);

    // The sign of the keyboard focus around a control: its outline two pixels out, in the blue of a
    // pressed button; a lozenge around a button, a box of slightly rounded corners around a list.
    static constexpr juce::uint32 focusColour = 0xFF529CE7;
    static void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> control, bool lozenge);
};

// The transfer's progress bar: flat background, grey gradient bar from the left, white centred text.
class ProgressLookAndFeel : public juce::LookAndFeel_V2
{
public:
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                          double progressValue, const juce::String& textToShow) override;
};

// The language box's pop-up: each language name drawn with its own language's typeface as the
// fallback, on a dark navy highlight.
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static constexpr juce::uint32 highlightColour = 0xFF000040;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
};
