#include "PreferredLanguages.h"

#include "LanguageIdentifier.h"

#include <cstdlib>

namespace PreferredLanguages
{
    std::vector<std::string> fromEnvironment (const Environment& getenv)
    {
        std::vector<std::string> identifiers;

        auto add = [&identifiers] (const std::string& entry)
        {
            auto identifier = languageIdentifier (entry);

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
