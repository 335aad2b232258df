#include "TypefaceWarmUp.h"

#include "FaceRegistry.h"

#include <juce_graphics/juce_graphics.h>


TypefaceWarmUp::TypefaceWarmUp (const LanguageFace& face)
    : finder ([face]
      {
          auto& registry = FaceRegistry::instance();
          const auto& typeface = face.typeface;
          registry.setLanguageHint (typeface, FontCatalogue::languageTagFor (face.language.toStdString()));
          registry.faceFor (typeface, true, false);
          registry.faceFor (typeface, false, false);
          registry.faceFor (juce::Font::getDefaultSansSerifFontName(), false, false);
      })
{
}

TypefaceWarmUp::~TypefaceWarmUp()
{
    finder.join();
}
