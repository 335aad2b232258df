/*
 * Checks the way from environment variables to a language number:
 * PreferredLanguages::fromEnvironment turns the variables into an ordered list of identifiers, and
 * TxtLoader::matchLocale picks a table index from that list. The table test reads its variables
 * from a map and leaves the process environment alone. The last test changes the real environment
 * and replaces the shared TxtLoader instance, which it releases at the end.
 */
#include "PreferredLanguages.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace
{
    struct EnvironmentCase
    {
        std::map<std::string, std::string> variables;
        std::vector<std::string> identifiers;
        // Index 0 is also what an empty list or a list without a match gives, so in rows that
        // expect 0 the identifiers carry most of the check.
        unsigned int language;
    };

    // Names the case by its environment in test listings.
    void PrintTo (const EnvironmentCase& c, std::ostream* out)
    {
        for (const auto& [name, value] : c.variables)
            *out << name << "=" << value << " ";
    }

    std::vector<std::string> identifiersFor (const std::map<std::string, std::string>& variables)
    {
        // The lookup answers as getenv does: null for a name that is not set, which differs from
        // one set to an empty text. The pointers lead into `variables`, which outlives the call.
        return PreferredLanguages::fromEnvironment ([&variables] (const char* name) -> const char*
        {
            const auto found = variables.find (name);
            return found == variables.end() ? nullptr : found->second.c_str();
        });
    }
}

class PreferredLanguagesTable : public testing::TestWithParam<EnvironmentCase> {};

TEST_P (PreferredLanguagesTable, GnuOrderBecomesIdentifiersAndPicksALanguage)
{
    const auto& c = GetParam();
    const auto identifiers = identifiersFor (c.variables);
    // The list is checked apart from the index because a wrong list can still lead to the right
    // language.
    EXPECT_EQ (identifiers, c.identifiers);
    EXPECT_EQ (TxtLoader::matchLocale (identifiers), c.language);
}

// The codeset and modifier are dropped and the underscore becomes a hyphen: pt_BR.UTF-8 gives
// pt-BR. The first identifier with a table wins, so nl, de, ru-RU gives 5 for nl although de alone
// would give 2.
INSTANTIATE_TEST_SUITE_P (Environments, PreferredLanguagesTable, testing::Values (
    EnvironmentCase { {}, {}, 0 },
    EnvironmentCase { { { "LANG", "pt_BR.UTF-8" } }, { "pt-BR" }, 7 },
    EnvironmentCase { { { "LANGUAGE", "xx:fr" } }, { "xx", "fr" }, 1 },
    EnvironmentCase { { { "LC_ALL", "de_DE@euro" } }, { "de-DE" }, 2 },
    EnvironmentCase { { { "LANG", "C.UTF-8" } }, {}, 0 },
    EnvironmentCase { { { "LANG", "POSIX" } }, {}, 0 },
    EnvironmentCase { { { "LANG", "en_GB.UTF-8" } }, { "en-GB" }, 0 },
    EnvironmentCase { { { "LANG", "es_MX.UTF-8" } }, { "es-MX" }, 3 },
    EnvironmentCase { { { "LANG", "zh_CN.UTF-8" } }, { "zh-Hans" }, 8 },
    EnvironmentCase { { { "LANG", "zh_SG" } }, { "zh-Hans" }, 8 },
    EnvironmentCase { { { "LANG", "zh_TW.UTF-8" } }, { "zh-Hant" }, 9 },
    EnvironmentCase { { { "LANG", "zh_HK.Big5" } }, { "zh-Hant" }, 9 },
    EnvironmentCase { { { "LANG", "zh_MO" } }, { "zh-Hant" }, 9 },
    // Chinese without a script matches neither table; the next preference decides.
    EnvironmentCase { { { "LANGUAGE", "zh:ja" } }, { "zh", "ja" }, 11 },
    EnvironmentCase { { { "LANGUAGE", "zh" }, { "LANG", "ko_KR.UTF-8" } }, { "zh", "ko-KR" }, 10 },
    // LANGUAGE comes first, then the first set one of LC_ALL, LC_MESSAGES, LANG.
    EnvironmentCase { { { "LANGUAGE", "nl:de" }, { "LANG", "ru_RU.UTF-8" } }, { "nl", "de", "ru-RU" }, 5 },
    EnvironmentCase { { { "LC_ALL", "it_IT.UTF-8" }, { "LC_MESSAGES", "fr_FR" }, { "LANG", "ja_JP" } }, { "it-IT" }, 4 },
    EnvironmentCase { { { "LC_ALL", "" }, { "LC_MESSAGES", "fr_FR" }, { "LANG", "ja_JP" } }, { "fr-FR" }, 1 },
    EnvironmentCase { { { "LANGUAGE", "::" }, { "LANG", "ja_JP.eucJP" } }, { "ja-JP" }, 11 },
    // A name that is no language (a stray separator, a path, a space) is none.
    EnvironmentCase { { { "LANGUAGE", "de DE:../fr:it" }, { "LC_ALL", ":" } }, { "it" }, 4 }));

TEST (LocaleMatching, PrefixOfTheIdentifierIgnoringCase)
{
    EXPECT_EQ (TxtLoader::matchLocale ({ "ZH-HANS" }), 8u);
    EXPECT_EQ (TxtLoader::matchLocale ({ "Zh-hAnT-TW" }), 9u);
    EXPECT_EQ (TxtLoader::matchLocale ({ "FR-ca" }), 1u);
    // A plain prefix test: a three-letter code that begins with a table code selects that language.
    EXPECT_EQ (TxtLoader::matchLocale ({ "nds" }), 0u);
    // This begins with ko, the code of table 10, while nds above matches no code and ends at 0.
    EXPECT_EQ (TxtLoader::matchLocale ({ "kok" }), 10u);
    // Only the first 15 characters of an identifier take part.
    EXPECT_EQ (TxtLoader::matchLocale ({ "x-very-long-tag-ja" }), 0u);
}

TEST (LocaleMatching, ChkLocaleReadsTheProcessEnvironmentAndLoadsThatTable)
{
    // Both would take precedence over LANG, which the second half of the test relies on.
    unsetenv ("LC_ALL");
    unsetenv ("LC_MESSAGES");
    setenv ("LANGUAGE", "xx:de", 1);
    // The instance is shared by the whole process, so each half releases it before creating one
    // from the variables just set.
    TxtLoader::releaseInstance();
    TxtLoader::createInstance (PreferredLanguages::fromEnvironment());
    EXPECT_EQ (TxtLoader::getInstance()->getLocale(), 2);
    for (unsigned int index = 0; index < 12; ++index)
        EXPECT_TRUE (TxtLoader::getInstance()->isLocale (index));
    // A text in German shows that the table itself was loaded, not merely its number noted.
    EXPECT_EQ (TxtLoader::getInstance()->getString (8), juce::String::fromUTF8 ("Sprachauswahl"));

    unsetenv ("LANGUAGE");
    // The C locale gives no identifier at all, so the choice falls to index 0.
    setenv ("LANG", "C", 1);
    TxtLoader::releaseInstance();
    TxtLoader::createInstance (PreferredLanguages::fromEnvironment());
    EXPECT_EQ (TxtLoader::getInstance()->getLocale(), 0);
    EXPECT_EQ (TxtLoader::getInstance()->getString (3), "Updater Program");
    TxtLoader::releaseInstance();
}
