#pragma once

#include "SleepInhibitor.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Sleep held off on Windows while an update runs: a power request that the system and the display
// stay on, with the reason that `powercfg /requests` shows, or where the system has none, the
// calling thread's execution state. For a window, a shut-down and a log-off are held off too, with
// the same reason on the screen Windows shows. Windows lets no program hold off a sleep chosen by
// the user or a closed lid, nor a shut-down from a console program: those are not held off.
class PowerRequest : public SleepInhibitor
{
public:
    // `window`, of the message thread, names the program on Windows' shut-down screen.
    explicit PowerRequest (HWND window = nullptr) : shutdownWindow (window) {}
    ~PowerRequest() override { release(); }

    std::vector<std::string> acquire (const std::string& who, const std::string& why) override;
    void release() override;

private:
    HANDLE request = INVALID_HANDLE_VALUE;
    bool executionState = false;
    const HWND shutdownWindow;
    bool shutdownBlocked = false;
};
