#pragma once

#include "Table.h"

#include <memory>
#include <string>
#include <vector>

// Section selector of the text table parser.
enum FlgTable
{
    FLG_NONE = 0,
    FLG_FONT_WIN = 1,
    FLG_FONT_MAC = 2,
    FLG_LANG = 3,
    FLG_STR = 4
};

// Serves the interface texts: the typeface and display name of every language, and the 25 strings
// of the current language, parsed from the embedded text tables.
class TxtLoader
{
public:
    static constexpr int numStrings = 25;
    static constexpr int bufferSize = 2048;

    // Picks the first language of `preferredLanguages` (the desktop's, most preferred first) that
    // the program speaks, English when none.
    static void createInstance (const std::vector<std::string>& preferredLanguages = {});
    static TxtLoader* getInstance();
    static void releaseInstance();

    virtual ~TxtLoader() = default;

    // Marks every language available and picks the index of the first of `preferredLanguages` it
    // has (0 when none).
    unsigned int chkLocale (const std::vector<std::string>& preferredLanguages);
    // The first language of `identifiers` whose identifier begins with a code of langList.
    static unsigned int matchLocale (const std::vector<std::string>& identifiers);

    void setLocale (unsigned int index);
    int getLocale() const { return m_locale; }
    bool isLocale (unsigned int index) const;

    const juce::String& getFont() const;
    const juce::String& getFont (unsigned int index) const;
    const juce::String& getLang (unsigned int index) const;
    const juce::String& getString (unsigned int slot) const;

    // Parses one table of `*length` bytes at `*text` and stores the content lines of `section`
    // into the first `count` entries of `dest`.
    static void Load (const char* const* text, const int* length, FlgTable section, juce::String* dest, int count);
    // The same on the string table of language `index`.
    void Load (unsigned int index, FlgTable section, juce::String* dest, int count);
    // Unescapes the quoted text of a NUL-terminated content line into `out` (as long as `line`).
    static void Read (const char* line, char* out);

private:
    TxtLoader();

    static std::unique_ptr<TxtLoader> m_pinstance;

    int m_locale = -1;
    juce::String m_empty;
    bool m_available[numLanguages] {};
    juce::String m_font[numLanguages];
    juce::String m_lang[numLanguages];
    juce::String m_string[numStrings];
};
