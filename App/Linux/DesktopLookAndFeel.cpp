#include "DesktopLookAndFeel.h"

#include "Binary.h"
#include "FaceRegistry.h"
#include "FallbackTypeface.h"
#include "TxtLoader.h"

DesktopLookAndFeel::DesktopLookAndFeel()
{
    juce::String typefaces[numLanguages];
    TxtLoader::Load (&Binary::language_txt_pointer, &Binary::language_txt_length, FLG_FONT_MAC, typefaces, numLanguages);

    for (int index = 0; index < numLanguages; ++index)
        FaceRegistry::instance().setLanguageHint (typefaces[index],
                                                  FontCatalogue::languageTagFor (plangList[index].code.toStdString()));

    juce::LookAndFeel::setDefaultLookAndFeel (this);
    juce::Typeface::clearTypefaceCache();
}

DesktopLookAndFeel::~DesktopLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr DesktopLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return new FallbackTypeface (font.getTypefaceName(), font.getTypefaceStyle(), font.isBold(), font.isItalic());
}
