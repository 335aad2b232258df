#include "PreferredLanguages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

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

namespace PreferredLanguages
{
    std::string toIdentifier (const std::string& posixLocale)
    {
        auto name = posixLocale.substr (0, posixLocale.find_first_of (".@"));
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

    std::vector<std::string> fromEnvironment (const Environment& getenv)
    {
        std::vector<std::string> identifiers;

        auto add = [&identifiers] (const std::string& entry)
        {
            auto identifier = toIdentifier (entry);

            if (! identifier.empty())
                identifiers.push_back (std::move (identifier));
        };

        if (const char* language = getenv ("LANGUAGE"))
        {
            const std::string list (language);
            std::size_t start = 0;

            for (;;)
            {
                const auto colon = list.find (':', start);
                add (list.substr (start, colon - start));

                if (colon == std::string::npos)
                    break;

                start = colon + 1;
            }
        }

        for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            const char* value = getenv (variable);

            if (value != nullptr && *value != 0)
            {
                add (value);
                break;
            }
        }

        return identifiers;
    }

    std::vector<std::string> fromEnvironment()
    {
        return fromEnvironment ([] (const char* name) { return std::getenv (name); });
    }
}
