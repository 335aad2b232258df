/*
 * Resolves typeface names and single characters to font files through FontCatalogue, opens the
 * files with FreeType and serves glyph numbers, measures and outlines from them. Callers first get
 * a face number from faceFor or faceForCharacter and pass it to the other queries. Measures and
 * outlines are in face heights, so a caller multiplies them by the height it draws at. Lookups and
 * outlines are cached for the life of the registry, and one mutex guards these caches and the
 * FreeType calls on the faces.
 */
#include "FaceRegistry.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

// Owns the FreeType face and closes it when destroyed. The outlines are kept by glyph number,
// already scaled.
struct FaceRegistry::Face
{
    Face (FT_Face f, float s) : face (f), scale (s) {}
    ~Face() { FT_Done_Face (face); }

    FT_Face face;
    float scale = 0;   // font units to face heights
    std::map<unsigned int, juce::Path> outlines;
};

namespace
{
    struct OutlineSink
    {
        juce::Path& path;
        float scale;

        float x (const FT_Vector* v) const { return (float) v->x * scale; }
        // FreeType's y axis points up and JUCE's points down, so y changes sign.
        float y (const FT_Vector* v) const { return (float) -v->y * scale; }
    };

    int moveTo (const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);

        // FreeType announces the start of a contour but not its end, so a new start closes the
        // contour before it. The last one is closed in outline(). The zero returned by these
        // callbacks tells FreeType to go on.
        if (! sink.path.isEmpty())
            sink.path.closeSubPath();

        sink.path.startNewSubPath (sink.x (to), sink.y (to));
        return 0;
    }

    int lineTo (const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);
        sink.path.lineTo (sink.x (to), sink.y (to));
        return 0;
    }

    int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);
        sink.path.quadraticTo (sink.x (control), sink.y (control), sink.x (to), sink.y (to));
        return 0;
    }

    int cubicTo (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        auto& sink = *static_cast<OutlineSink*> (user);
        sink.path.cubicTo (sink.x (control1), sink.y (control1), sink.x (control2), sink.y (control2),
                           sink.x (to), sink.y (to));
        return 0;
    }

    // JUCE's placeholder names for the desktop's default typefaces.
    std::string fontconfigFamilyFor (const juce::String& family)
    {
        if (family == juce::Font::getDefaultSansSerifFontName())  return "sans-serif";
        if (family == juce::Font::getDefaultSerifFontName())      return "serif";
        if (family == juce::Font::getDefaultMonospacedFontName()) return "monospace";
        return family.toStdString();
    }
}

FaceRegistry& FaceRegistry::instance()
{
    static FaceRegistry registry;
    return registry;
}

FaceRegistry::FaceRegistry()
{
    FT_Library ft = nullptr;

    // If FreeType cannot start, library stays null and open() answers noFace for each location.
    if (FT_Init_FreeType (&ft) == 0)
        library = ft;
}

FaceRegistry::~FaceRegistry()
{
    faces.clear();   // every face before the library that made it

    if (library != nullptr)
        FT_Done_FreeType (static_cast<FT_Library> (library));
}

void FaceRegistry::setLanguageHint (const juce::String& family, const std::string& languageTag)
{
    const std::lock_guard<std::mutex> guard (mutex);
    // emplace keeps the first tag given for a family. A hint must come before the family's first
    // faceFor, whose cached answer is not looked up again.
    languageHints.emplace (family, languageTag);
}

// Call with the mutex held, as remember() does. Families and characters that lead to the same
// location share one face.
int FaceRegistry::open (const FontLocation& location)
{
    if (! location.isValid() || library == nullptr)
        return noFace;

    const auto known = byLocation.find (location);

    if (known != byLocation.end())
        return known->second;

    FT_Face ftFace = nullptr;
    int number = noFace;

    if (FT_New_Face (static_cast<FT_Library> (library), location.file.c_str(), location.index, &ftFace) == 0)
    {
        // The descender is normally negative, so this adds the two parts: 1900 and -500 give a
        // height of 2400 and a scale of 1/2400. The test below keeps out a zero height, by which
        // nothing could be divided, and bitmap-only faces.
        const auto height = (float) (ftFace->ascender - ftFace->descender);

        if ((ftFace->face_flags & FT_FACE_FLAG_SCALABLE) != 0 && height > 0)
        {
            faces.push_back (std::make_unique<Face> (ftFace, 1.0f / height));
            // The number is the position in faces. Entries are added at the end and stay until the
            // registry is destroyed, so a number handed out keeps its meaning.
            number = (int) faces.size() - 1;
        }
        else
        {
            FT_Done_Face (ftFace);
        }
    }

    // A failure is stored too, so a file that cannot be used is not opened again.
    byLocation.emplace (location, number);
    return number;
}

// Call with the mutex held, since open() may be growing the vector on another thread. A number out
// of range gives null, which the queries below answer with a default.
FaceRegistry::Face* FaceRegistry::get (int face)
{
    return face >= 0 && face < (int) faces.size() ? faces[(size_t) face].get() : nullptr;
}

int FaceRegistry::faceFor (const juce::String& family, bool bold, bool italic)
{
    const auto key = std::make_tuple (family, bold, italic);
    std::string languageTag;

    {
        // The lock ends with this block: remember() takes the same mutex, which is not recursive,
        // and would otherwise deadlock. The tag is copied out for use after that.
        const std::lock_guard<std::mutex> guard (mutex);
        const auto known = byFamily.find (key);

        if (known != byFamily.end())
            return known->second;

        if (const auto hint = languageHints.find (family); hint != languageHints.end())
            languageTag = hint->second;
    }

    return remember (byFamily, key, FontCatalogue::match (fontconfigFamilyFor (family), languageTag, bold, italic));
}

// Same steps as faceFor, but keyed by the character and asked without a language tag.
int FaceRegistry::faceForCharacter (juce::juce_wchar character, bool bold, bool italic)
{
    const auto key = std::make_tuple (character, bold, italic);

    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto known = byCharacter.find (key);

        if (known != byCharacter.end())
            return known->second;
    }

    return remember (byCharacter, key, FontCatalogue::matchCharacter ((std::uint32_t) character, bold, italic));
}

template <typename Key>
int FaceRegistry::remember (std::map<Key, int>& faceOf, const Key& key, const FontLocation& location)
{
    // fontconfig was asked without the lock: its first answer loads its whole configuration, and
    // meanwhile nobody else need wait. Another thread may have asked the same and come first.
    const std::lock_guard<std::mutex> guard (mutex);
    // If another thread has stored an answer since the first look, that answer stands and this
    // location is dropped.
    const auto known = faceOf.find (key);

    if (known != faceOf.end())
        return known->second;

    const auto number = open (location);
    faceOf.emplace (key, number);
    return number;
}

unsigned int FaceRegistry::glyphIndex (int face, juce::juce_wchar character)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* f = get (face);
    // Zero is also FreeType's answer for a character the face lacks, so callers cannot tell that
    // from an unknown face.
    return f != nullptr ? FT_Get_Char_Index (f->face, (FT_ULong) character) : 0;
}

float FaceRegistry::advance (int face, unsigned int glyph)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* f = get (face);

    // FT_LOAD_NO_SCALE leaves the measures in font units, so no pixel size need be set on the
    // face. With a height of 2400, an advance of 1200 comes out as 0.5.
    if (f == nullptr || FT_Load_Glyph (f->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0)
        return 0;

    return (float) f->face->glyph->metrics.horiAdvance * f->scale;
}

float FaceRegistry::kerning (int face, unsigned int left, unsigned int right)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* f = get (face);
    FT_Vector delta {};

    // No face, no kerning table and a failed lookup all count as no adjustment.
    if (f == nullptr || ! FT_HAS_KERNING (f->face)
         || FT_Get_Kerning (f->face, left, right, FT_KERNING_UNSCALED, &delta) != 0)
        return 0;

    return (float) delta.x * f->scale;
}

float FaceRegistry::ascent (int face)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* f = get (face);
    // Without a face, 0.8 of the height stands in, so a line of text still has a baseline.
    return f != nullptr ? (float) f->face->ascender * f->scale : 0.8f;
}

// On false, path is left as it was and nothing is cached, so the next call tries again.
bool FaceRegistry::outline (int face, unsigned int glyph, juce::Path& path)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* f = get (face);

    if (f == nullptr)
        return false;

    const auto cached = f->outlines.find (glyph);

    if (cached != f->outlines.end())
    {
        path = cached->second;
        return true;
    }

    // The glyph lands in the face's single glyph slot, which the next load overwrites. The lock
    // must therefore last until the outline has been read.
    if (FT_Load_Glyph (f->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0
         || f->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    juce::Path shape;
    OutlineSink sink { shape, f->scale };
    // The two zeros are FreeType's shift and delta: coordinates reach the callbacks unchanged.
    const FT_Outline_Funcs funcs { moveTo, lineTo, conicTo, cubicTo, 0, 0 };

    if (FT_Outline_Decompose (&f->face->glyph->outline, &funcs, &sink) != 0)
        return false;

    // A glyph without contours, such as a space, gives an empty path. That is a success and is
    // cached like the others.
    if (! shape.isEmpty())
        shape.closeSubPath();

    f->outlines.emplace (glyph, shape);
    path = shape;
    return true;
}

juce::String FaceRegistry::familyName (int face)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* f = get (face);
    // FreeType leaves family_name null when the font names no family. The result is then empty, as
    // for an unknown face.
    return f != nullptr && f->face->family_name != nullptr ? juce::String::fromUTF8 (f->face->family_name)
                                                            : juce::String();
}
