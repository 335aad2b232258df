// Asks a program's window what Windows asks it before a log-off or a shut-down, as Windows asks it,
// and tells the answer and the reason the window gives for holding the session off.
//
// The window is found by its exact title: JUCE names its window classes at random. The one line
// printed reads:
//   end session (log-off|shut-down): allowed|refused; block reason: "..."|none|not asked (...)
// and the exit status is 0 when the window allows it, 1 when it refuses, 2 when there is no such
// window or no answer.
//
// Usage: qtx-endsession-probe logoff|shutdown TITLE
#include "WideText.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
// Windows waits a few seconds for the answer before it offers to end a program; under wine on a busy
// test machine the window's message loop may take far longer to come round.
constexpr UINT answerTimeoutMs = 100000;

// Wine's user32 may lack the query altogether: its import would end the probe the moment it is
// called, so it is looked up.
std::string blockReason (HWND window)
{
    using Query = BOOL (WINAPI*) (HWND, LPWSTR, DWORD*);
    const auto query = reinterpret_cast<Query> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"user32.dll"), "ShutdownBlockReasonQuery")));

    if (query == nullptr)
        return "not asked (user32 has no ShutdownBlockReasonQuery)";

    DWORD length = 0;

    if (! query (window, nullptr, &length) || length == 0)
        return "none";

    std::wstring reason (length, L'\0');

    if (! query (window, reason.data(), &length))
        return "none";

    reason.resize (length);
    return "\"" + narrowed (reason.c_str()) + "\"";
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    const std::wstring kind = argc == 3 ? argv[1] : L"";

    if (kind != L"logoff" && kind != L"shutdown")
    {
        std::fprintf (stderr, "usage: qtx-endsession-probe logoff|shutdown TITLE\n");
        return 2;
    }

    const bool logOff = kind == L"logoff";
    const auto title = narrowed (argv[2]);
    const HWND window = FindWindowW (nullptr, argv[2]);

    if (window == nullptr)
    {
        std::fprintf (stderr, "end session: no window titled \"%s\"\n", title.c_str());
        return 2;
    }

    // The reason is read before the question: a window that allows the end quits on it.
    const auto reason = blockReason (window);
    DWORD_PTR answer = 0;

    if (SendMessageTimeoutW (window, WM_QUERYENDSESSION, 0, logOff ? ENDSESSION_LOGOFF : 0, SMTO_NORMAL, answerTimeoutMs, &answer) == 0)
    {
        std::fprintf (stderr, "end session: the window \"%s\" did not answer (error %lu)\n", title.c_str(), GetLastError());
        return 2;
    }

    std::printf ("end session (%s): %s; block reason: %s\n", logOff ? "log-off" : "shut-down", answer ? "allowed" : "refused",
                 reason.c_str());
    return answer ? 0 : 1;
}
