#pragma once

#include "CustomLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The updater's push button: draws its own label in the typeface, style and justification its owner
// sets, on the rounded gradient body of its own look, and repaints whenever its text is set.
class AlineButton : public juce::Button
{
public:
    explicit AlineButton (const juce::String& name);
    ~AlineButton() override;

    void setAline (const juce::Justification& justification) { aline = justification; }
    void setFont (const juce::String& name) { fontName = name; }
    void setStyle (const int& newStyle) { style = newStyle; }
    // Repaints also when the text is unchanged, so that a new typeface or style shows at once.
    void setButtonText (const juce::String& text);

    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    // Space presses the button that has the keyboard focus. Return is left to the screen, which
    // gives it to its default button.
    bool keyPressed (const juce::KeyPress& key) override;

    static constexpr juce::uint32 labelColour = 0xFF101010;

private:
    std::unique_ptr<BtnLookAndFeel> ownLook;
    juce::Justification aline { juce::Justification::centred };
    juce::String fontName { juce::Font::getDefaultSansSerifFontName() };
    int style = juce::Font::plain;
};
