#pragma once

#include "Typefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's classic look, whose typefaces the platform layer gives: while it exists it is the default
// look and feel, and the typefaces JUCE made before it or keeps after it are let go.
class TypefaceLookAndFeel : public juce::LookAndFeel_V2
{
protected:
    TypefaceLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (this);
        juce::Typeface::clearTypefaceCache();
    }

    ~TypefaceLookAndFeel() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};
