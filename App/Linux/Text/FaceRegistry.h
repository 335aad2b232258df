#pragma once

#include "FontCatalogue.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

// Every font face the program has opened, by number. FreeType maps the files rather than copying
// them, so the large CJK collections cost little memory, and it reads any face of a collection
// (.ttc), which JUCE's own font list on Linux cannot name.
class FaceRegistry
{
public:
    static constexpr int noFace = -1;

    static FaceRegistry& instance();

    // The typeface names of the language table are resolved with their language, so that a name
    // that is not installed still finds a font for that language's script.
    void setLanguageHint (const juce::String& family, const std::string& languageTag);

    // The face that stands for `family` in this style (`noFace` when nothing is installed).
    int faceFor (const juce::String& family, bool bold, bool italic);
    // The face that has a glyph for `character`, for characters no named face covers.
    int faceForCharacter (juce::juce_wchar character, bool bold, bool italic);

    // FreeType's glyph index of `character` in `face`; 0 when the face has none.
    unsigned int glyphIndex (int face, juce::juce_wchar character);
    // Metrics in units of the face's height (ascent plus descent is 1), as JUCE's typefaces use.
    float advance (int face, unsigned int glyph);
    float kerning (int face, unsigned int left, unsigned int right);
    float ascent (int face);
    bool outline (int face, unsigned int glyph, juce::Path& path);
    juce::String familyName (int face);

private:
    FaceRegistry();
    ~FaceRegistry();

    struct Face;
    int open (const FontLocation& location);
    // The face at `location`, opened if it is not yet, as `faceOf` keeps it for `key`.
    template <typename Key>
    int remember (std::map<Key, int>& faceOf, const Key& key, const FontLocation& location);
    Face* get (int face);

    std::mutex mutex;
    void* library = nullptr;
    std::vector<std::unique_ptr<Face>> faces;
    std::map<FontLocation, int> byLocation;
    std::map<std::tuple<juce::String, bool, bool>, int> byFamily;
    std::map<std::tuple<juce::juce_wchar, bool, bool>, int> byCharacter;
    std::map<juce::String, std::string> languageHints;
};
