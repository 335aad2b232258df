#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The list of languages on the language screen. From the keyboard, Space or Alt+Down opens it; in
// the open list the arrows move and Return picks. Return on the closed list is left to the screen,
// which gives it to its default button.
class LanguageBox : public juce::ComboBox
{
public:
    explicit LanguageBox (const juce::String& name) : juce::ComboBox (name) {}

    bool keyPressed (const juce::KeyPress& key) override
    {
        const bool altDown = key.getKeyCode() == juce::KeyPress::downKey && key.getModifiers().isAltDown();

        if (key == juce::KeyPress::spaceKey || altDown)
        {
            showPopup();
            return true;
        }

        return key != juce::KeyPress::returnKey && juce::ComboBox::keyPressed (key);
    }
};
