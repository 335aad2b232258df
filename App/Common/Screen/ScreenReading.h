#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a screen reader finds of what the updater screen draws itself. The screen's texts are glyphs
// and its warning icon an image painted by the screen, no components at all: these stand in for
// them where they lie. They draw nothing and let every click through, so the screen looks and
// answers the mouse as it does without them.

// One passage of the screen's text, read as static text.
class TextPassage : public juce::Component
{
public:
    TextPassage();

    void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String text;
};

// A picture that tells something, named by what it means.
class MeaningfulImage : public juce::Component
{
public:
    MeaningfulImage();

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// What the warning icon means, as its name reads in `language` (the string tables' index; out of
// range gives English). UTF-8.
const char* warningIconName (int language);
