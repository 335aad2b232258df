#include "FontCatalogue.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>

namespace
{
    struct PatternDeleter { void operator() (FcPattern* p) const { FcPatternDestroy (p); } };
    struct CharSetDeleter { void operator() (FcCharSet* c) const { FcCharSetDestroy (c); } };
    using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
    using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;

    Pattern makePattern (const std::string& family, bool bold, bool italic)
    {
        Pattern pattern (FcPatternCreate());
        FcPatternAddString (pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*> (family.c_str()));
        FcPatternAddInteger (pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger (pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool (pattern.get(), FC_SCALABLE, FcTrue);
        return pattern;
    }

    // fontconfig loads its configuration and caches on its first question, in each thread that asks
    // before the first has finished, and keeps one. One thread loads them; the others wait for it.
    void loadConfiguration()
    {
        static std::once_flag loaded;
        std::call_once (loaded, [] { FcInit(); });
    }

    Pattern bestMatch (FcPattern* pattern)
    {
        loadConfiguration();
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        return Pattern (FcFontMatch (nullptr, pattern, &result));
    }

    FontLocation locationOf (const FcPattern* font)
    {
        FontLocation location;
        FcChar8* file = nullptr;
        int index = 0;

        if (font != nullptr && FcPatternGetString (font, FC_FILE, 0, &file) == FcResultMatch)
        {
            FcPatternGetInteger (font, FC_INDEX, 0, &index);
            location.file = reinterpret_cast<const char*> (file);
            location.index = index & 0xffff;   // the upper bits name a variable font's instance
        }

        return location;
    }
}

namespace FontCatalogue
{
    FontLocation match (const std::string& family, const std::string& language, bool bold, bool italic)
    {
        auto pattern = makePattern (family, bold, italic);

        if (! language.empty())
            FcPatternAddString (pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*> (language.c_str()));

        const auto font = bestMatch (pattern.get());
        return locationOf (font.get());
    }

    FontLocation matchCharacter (std::uint32_t character, bool bold, bool italic)
    {
        auto pattern = makePattern ("sans-serif", bold, italic);
        CharSet wanted (FcCharSetCreate());
        FcCharSetAddChar (wanted.get(), character);
        FcPatternAddCharSet (pattern.get(), FC_CHARSET, wanted.get());

        const auto font = bestMatch (pattern.get());
        FcCharSet* covered = nullptr;

        if (font == nullptr || FcPatternGetCharSet (font.get(), FC_CHARSET, 0, &covered) != FcResultMatch
             || ! FcCharSetHasChar (covered, character))
            return {};

        return locationOf (font.get());
    }

    std::string languageTagFor (const std::string& code)
    {
        if (code == "zh-Hans") return "zh-cn";
        if (code == "zh-Hant") return "zh-tw";
        return code;
    }
}
