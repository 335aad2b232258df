#include "AlineButton.h"

AlineButton::AlineButton (const juce::String& name)
    : juce::Button (name), ownLook (std::make_unique<BtnLookAndFeel>())
{
    setLookAndFeel (ownLook.get());
    setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
}

AlineButton::~AlineButton()
{
    // JUCE tracks which components use a look: stop using it before it goes.
    setLookAndFeel (nullptr);
    ownLook.reset();
}

void AlineButton::setButtonText (const juce::String& text)
{
    if (text == getButtonText())
        repaint();
    else
        juce::Button::setButtonText (text);
}

bool AlineButton::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::spaceKey || ! isEnabled())
        return false;

    triggerClick();
    return true;
}

void AlineButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    const auto background = findColour (getToggleState() ? juce::TextButton::buttonOnColourId
                                                         : juce::TextButton::buttonColourId);
    getLookAndFeel().drawButtonBackground (g, *this, background, isMouseOverButton, isButtonDown);

    g.setFont (juce::Font (fontName, juce::jmin (13.0f, (float) getHeight() * 0.8f), style));
    g.setColour (juce::Colour (labelColour));
    g.drawFittedText (getButtonText(), 4, 4, getWidth() - 8, getHeight() - 8, aline, 1, 0.7f);
}
