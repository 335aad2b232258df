/*
 * Both conversions call Windows twice, first for the length and then for the text, and return an
 * empty string when the input is empty, is longer than an int can count, or fails the first call.
 */
#include "WideText.h"

#include <climits>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

std::wstring widened (const std::string& utf8)
{
    if (utf8.empty() || utf8.size() > (std::size_t) INT_MAX)
        return {};

    const int count = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int) utf8.size(), nullptr, 0);

    if (count <= 0)
        return {};

    std::wstring wide ((std::size_t) count, L'\0');
    MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int) utf8.size(), wide.data(), count);
    return wide;
}

std::string narrowed (const std::wstring& wide)
{
    if (wide.empty() || wide.size() > (std::size_t) INT_MAX)
        return {};

    // With no flags set, an unpaired surrogate becomes U+FFFD instead of failing the call.
    const int count = WideCharToMultiByte (CP_UTF8, 0, wide.data(), (int) wide.size(), nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return {};

    std::string utf8 ((std::size_t) count, '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide.data(), (int) wide.size(), utf8.data(), count, nullptr, nullptr);
    return utf8;
}
