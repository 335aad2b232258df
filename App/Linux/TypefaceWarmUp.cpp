#include "TypefaceWarmUp.h"

#include "FaceRegistry.h"

#include <juce_graphics/juce_graphics.h>

#include <sys/resource.h>
#include <unistd.h>

TypefaceWarmUp::TypefaceWarmUp (const LanguageFace& face)
    : finder ([face]
      {
          // Background work: the window's own start comes first where the two compete for a core.
          setpriority (PRIO_PROCESS, (id_t) gettid(), 10);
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
