#include "TxtLoader.h"

#include "Binary.h"
#include "Typefaces.h"

#include <cstring>

std::unique_ptr<TxtLoader> TxtLoader::m_pinstance;

namespace
{
    bool isLineEnd (char c) { return c == '\r' || c == '\n'; }

    FlgTable sectionNamedBy (const char* line)
    {
        if (std::strstr (line, "FONT_WIN") != nullptr) return FLG_FONT_WIN;
        if (std::strstr (line, "FONT_MAC") != nullptr) return FLG_FONT_MAC;
        if (std::strstr (line, "LANG") != nullptr)     return FLG_LANG;
        if (std::strstr (line, "STR") != nullptr)      return FLG_STR;
        return FLG_NONE;
    }
}

std::vector<LanguageFace> languageTypefaces()
{
    juce::String typefaces[numLanguages];
    juce::String windowsTypefaces[numLanguages];
    juce::String names[numLanguages];
    TxtLoader::Load (&Binary::language_txt_pointer, &Binary::language_txt_length, FLG_FONT_MAC, typefaces, numLanguages);
    TxtLoader::Load (&Binary::language_txt_pointer, &Binary::language_txt_length, FLG_FONT_WIN, windowsTypefaces, numLanguages);
    TxtLoader::Load (&Binary::language_txt_pointer, &Binary::language_txt_length, FLG_LANG, names, numLanguages);

    std::vector<LanguageFace> faces;
    for (int index = 0; index < numLanguages; ++index)
        faces.push_back ({ typefaces[index], plangList[index].code, windowsTypefaces[index], names[index] });
    return faces;
}

juce::String everyTextOf (int language)
{
    juce::String strings[TxtLoader::numStrings];
    TxtLoader::Load (ptextList[language].pointer, ptextList[language].length, FLG_STR, strings, TxtLoader::numStrings);

    juce::String text;
    for (const auto& line : strings)
        text << line;
    return text;
}

TxtLoader::TxtLoader()
{
    Load (&Binary::language_txt_pointer, &Binary::language_txt_length, FLG_FONT_MAC, m_font, numLanguages);
    Load (&Binary::language_txt_pointer, &Binary::language_txt_length, FLG_LANG, m_lang, numLanguages);
}

void TxtLoader::createInstance (const std::vector<std::string>& preferredLanguages)
{
    if (m_pinstance != nullptr)
        return;

    m_pinstance.reset (new TxtLoader());
    m_pinstance->setLocale (m_pinstance->chkLocale (preferredLanguages));
}

TxtLoader* TxtLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();

    return m_pinstance.get();
}

void TxtLoader::releaseInstance()
{
    m_pinstance.reset();
}

unsigned int TxtLoader::chkLocale (const std::vector<std::string>& preferredLanguages)
{
    std::fill (std::begin (m_available), std::end (m_available), true);
    return matchLocale (preferredLanguages);
}

unsigned int TxtLoader::matchLocale (const std::vector<std::string>& identifiers)
{
    // Identifiers are compared as at most 15 characters, the longest form the matching has ever taken.
    constexpr std::size_t maxIdentifierLength = 15;

    for (const auto& identifier : identifiers)
    {
        const auto candidate = juce::String (identifier.substr (0, maxIdentifierLength));

        for (int index = 0; index < numLanguages; ++index)
            if (candidate.startsWithIgnoreCase (plangList[index].code))
                return (unsigned int) index;
    }

    return 0;
}

void TxtLoader::setLocale (unsigned int index)
{
    if ((int) index == m_locale || index >= (unsigned int) numLanguages)
        return;

    m_locale = (int) index;
    Load (index, FLG_STR, m_string, numStrings);
}

bool TxtLoader::isLocale (unsigned int index) const
{
    return index < (unsigned int) numLanguages && m_available[index];
}

const juce::String& TxtLoader::getFont() const
{
    return getFont ((unsigned int) m_locale);
}

const juce::String& TxtLoader::getFont (unsigned int index) const
{
    return index < (unsigned int) numLanguages ? m_font[index] : m_empty;
}

const juce::String& TxtLoader::getLang (unsigned int index) const
{
    return index < (unsigned int) numLanguages ? m_lang[index] : m_empty;
}

const juce::String& TxtLoader::getString (unsigned int slot) const
{
    return slot < (unsigned int) numStrings ? m_string[slot] : m_empty;
}

void TxtLoader::Load (unsigned int index, FlgTable section, juce::String* dest, int count)
{
    if (index >= (unsigned int) numLanguages)
        return;

    Load (ptextList[index].pointer, ptextList[index].length, section, dest, count);
}

void TxtLoader::Load (const char* const* text, const int* length, FlgTable section, juce::String* dest, int count)
{
    if (text == nullptr || *text == nullptr || length == nullptr || *length <= 0)
        return;

    char line[bufferSize];
    char unescaped[bufferSize];

    const char* position = *text;
    const char* const end = position + *length;
    FlgTable current = FLG_NONE;
    int stored = 0;

    while (position < end)
    {
        const char* lineEnd = position;

        while (lineEnd < end && ! isLineEnd (*lineEnd))
            ++lineEnd;

        // A line longer than the buffer holds is cut; the rest of it is skipped with its line end.
        const auto copied = std::min<std::size_t> ((std::size_t) (lineEnd - position), bufferSize - 1);
        std::memcpy (line, position, copied);
        line[copied] = 0;

        position = lineEnd;

        if (position < end && *position == '\r')
            ++position;

        if (position < end && *position == '\n')
            ++position;

        const char first = line[0];

        if (first == 0 || first == '#')
            continue;

        if (first == ':')
        {
            if (std::strstr (line, "EOF") != nullptr)
                break;

            current = sectionNamedBy (line);
            continue;
        }

        if (current == section && stored < count)
        {
            Read (line, unescaped);
            dest[stored++] = juce::String::fromUTF8 (unescaped);
        }
    }
}

void TxtLoader::Read (const char* line, char* out)
{
    const char* in = std::strchr (line, '"');

    if (in == nullptr)
    {
        *out = 0;
        return;
    }

    ++in;

    while (*in != 0 && *in != '"')
    {
        if (*in == '\\')
        {
            switch (in[1])
            {
                case 'r':  *out++ = '\r'; in += 2; continue;
                case 'n':  *out++ = '\n'; in += 2; continue;
                case 't':  *out++ = '\t'; in += 2; continue;
                case '"':  *out++ = '"';  in += 2; continue;
                case '\\': *out++ = '\\'; in += 2; continue;
                default:   break;
            }
        }

        *out++ = *in++;
    }

    *out = 0;
}
