#pragma once

#include <cstdint>
#include <string>

// Where an installed font lives: its file and the face inside it (collections hold several).
struct FontLocation
{
    std::string file;
    int index = 0;

    bool isValid() const { return ! file.empty(); }
    bool operator< (const FontLocation& other) const
    {
        return file != other.file ? file < other.file : index < other.index;
    }
};

// Asks fontconfig which installed font stands for a typeface name.
namespace FontCatalogue
{
    // The best installed font for `family`, preferring fonts that cover `language` (a fontconfig
    // language tag such as "zh-cn", or empty) when the family itself is not installed.
    FontLocation match (const std::string& family, const std::string& language, bool bold, bool italic);

    // The best sans-serif font that has a glyph for `character`; invalid when no installed font has.
    FontLocation matchCharacter (std::uint32_t character, bool bold, bool italic);

    // The fontconfig language tag for a language code of the program: "zh-Hans" -> "zh-cn".
    std::string languageTagFor (const std::string& code);
}
