#pragma once

#include <functional>
#include <string>
#include <vector>

// The desktop's preferred languages on Linux, most preferred first, in the identifier form that the
// language matching expects (languageIdentifier).
namespace PreferredLanguages
{
    using Environment = std::function<const char* (const char* name)>;

    // GNU order: every entry of LANGUAGE (colon-separated), then the first of LC_ALL, LC_MESSAGES and
    // LANG that is set and not empty. "C" and "POSIX" locales are skipped.
    std::vector<std::string> fromEnvironment (const Environment& getenv);
    std::vector<std::string> fromEnvironment();
}
