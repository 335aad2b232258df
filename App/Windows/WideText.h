#pragma once

#include <string>

// Windows speaks UTF-16; the portable code speaks UTF-8. Text that is not valid UTF-8 widens to
// nothing: a path that cannot be what it says names no file.
std::wstring widened (const std::string& utf8);
std::string narrowed (const std::wstring& wide);
