// libFuzzer target for the desktop's language variables: LANGUAGE, LC_ALL, LC_MESSAGES and LANG with
// any contents (the input split at its zero bytes). What comes out must be identifiers the matching
// can take: none empty, only letters, digits and hyphens (no encoding, modifier or stray byte),
// never "C" or "POSIX", each as it would come out again, and no more than the variables hold entries.
#include "LanguageIdentifier.h"
#include "PreferredLanguages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    void require (bool holds, const char* what)
    {
        if (! holds)
        {
            std::fprintf (stderr, "preferred languages: %s\n", what);
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const char* const names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::string> values (1);

    for (std::size_t index = 0; index < size && values.size() <= 4; ++index)
    {
        if (data[index] == 0)
            values.emplace_back();
        else
            values.back() += (char) data[index];
    }

    // An absent variable and an empty one are both possible: the fifth part, if any, says which.
    const bool emptyMeansUnset = values.size() > 4 && ! values[4].empty();
    auto environment = [&] (const char* name) -> const char*
    {
        for (std::size_t index = 0; index < 4; ++index)
            if (std::string (names[index]) == name && index < values.size() && ! (values[index].empty() && emptyMeansUnset))
                return values[index].c_str();

        return nullptr;
    };

    const auto identifiers = PreferredLanguages::fromEnvironment (environment);
    std::size_t entries = 1;
    for (const char c : values[0])
        entries += c == ':' ? 1 : 0;

    require (identifiers.size() <= entries + 1, "more identifiers than the variables hold entries");

    for (const auto& identifier : identifiers)
    {
        require (! identifier.empty(), "an empty identifier");
        require (identifier.find_first_not_of ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos,
                 "an identifier of more than letters, digits and hyphens");
        require (identifier != "C" && identifier != "POSIX", "the C locale taken for a language");
        require (languageIdentifier (identifier) == identifier, "an identifier that would come out otherwise again");
    }

    return 0;
}
