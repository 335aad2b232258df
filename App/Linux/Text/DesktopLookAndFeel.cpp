/*
 * Records the language tag of each given typeface in the shared FaceRegistry, then answers font
 * requests with a new FallbackTypeface made from the font's name, style, bold and italic.
 */
#include "DesktopLookAndFeel.h"

#include "FaceRegistry.h"
#include "FallbackTypeface.h"

DesktopLookAndFeel::DesktopLookAndFeel (const std::vector<LanguageFace>& typefaces)
{
    for (const auto& face : typefaces)
        FaceRegistry::instance().setLanguageHint (face.typeface, FontCatalogue::languageTagFor (face.language.toStdString()));
}

juce::Typeface::Ptr DesktopLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return new FallbackTypeface (font.getTypefaceName(), font.getTypefaceStyle(), font.isBold(), font.isItalic());
}
