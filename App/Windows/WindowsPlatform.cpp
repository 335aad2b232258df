#include "WindowsPlatform.h"

#include "PowerRequest.h"
#include "WideText.h"
#include "ControllerChoice.h"
#include "LanguageIdentifier.h"

std::unique_ptr<Platform> makeDesktopPlatform()
{
    return std::make_unique<WindowsPlatform>();
}

std::unique_ptr<HidAccess> WindowsPlatform::makeHidAccess (const std::string& onlyNode)
{
    return std::make_unique<ControllerChoice> (openHidBus, onlyNode);
}

std::unique_ptr<SleepInhibitor> WindowsPlatform::makeSleepInhibitor (void* nativeWindow)
{
    // JUCE's Windows peer hands out its HWND as its native handle.
    return std::make_unique<PowerRequest> (static_cast<HWND> (nativeWindow));
}

std::vector<std::string> WindowsPlatform::preferredLanguages()
{
    // A list of names, each ended by a zero, the list by another.
    ULONG count = 0, size = 0;
    std::vector<std::string> languages;

    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
        return languages;

    std::wstring names (size, L'\0');

    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, names.data(), &size))
        return languages;

    for (std::size_t start = 0; start < names.size() && names[start] != L'\0';)
    {
        // Windows names Chinese by region ("zh-TW"); the string tables are chosen by script.
        const auto end = names.find (L'\0', start);
        if (auto identifier = languageIdentifier (narrowed (names.substr (start, end - start))); ! identifier.empty())
            languages.push_back (std::move (identifier));
        start = end + 1;
    }

    return languages;
}

std::string WindowsPlatform::executableFile()
{
    std::wstring path (MAX_PATH, L'\0');

    for (;;)
    {
        const DWORD length = GetModuleFileNameW (nullptr, path.data(), (DWORD) path.size());

        if (length == 0)
            return {};

        if (length < path.size())
            return narrowed (path.substr (0, length));

        path.resize (path.size() * 2);
    }
}
