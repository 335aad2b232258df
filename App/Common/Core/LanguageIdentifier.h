#pragma once

#include <string>

// A locale's name in the identifier form that the language matching expects: language code first,
// region after a hyphen, and for Chinese the script (zh-Hans, zh-Hant) in place of the region, as
// the string tables are chosen by script. "pt_BR.UTF-8" -> "pt-BR", "de_DE@euro" -> "de-DE",
// "zh_TW" and Windows' "zh-TW" -> "zh-Hant", "C.UTF-8" -> ""; a name of anything but letters,
// digits and separators -> "".
std::string languageIdentifier (const std::string& localeName);
