#include "LanguageIdentifier.h"

#include <algorithm>
#include <cctype>

namespace
{
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(),
                        [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    // A Chinese locale names a region; the string tables are chosen by script.
    std::string chineseScriptFor (const std::string& regionOrScript)
    {
        const auto tag = lowerCase (regionOrScript);

        if (tag == "cn" || tag == "sg" || tag == "hans")
            return "Hans";

        if (tag == "tw" || tag == "hk" || tag == "mo" || tag == "hant")
            return "Hant";

        return {};
    }
}

std::string languageIdentifier (const std::string& localeName)
{
    auto name = localeName.substr (0, localeName.find_first_of (".@"));
    std::replace (name.begin(), name.end(), '_', '-');

    // A language, a region and a script are letters and digits between hyphens: anything else in
    // a variable is no language at all.
    const bool wellFormed = std::all_of (name.begin(), name.end(), [] (unsigned char c)
    {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-';
    });

    if (name.empty() || ! wellFormed || name == "C" || name == "POSIX")
        return {};

    const auto hyphen = name.find ('-');
    const auto language = name.substr (0, hyphen);

    if (lowerCase (language) == "zh")
    {
        if (hyphen == std::string::npos)
            return language;

        const auto rest = name.substr (hyphen + 1);
        const auto script = chineseScriptFor (rest.substr (0, rest.find ('-')));
        return script.empty() ? language : language + "-" + script;
    }

    return name;
}
