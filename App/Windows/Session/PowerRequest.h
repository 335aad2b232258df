#pragma once

#include "SleepInhibitor.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Sleep held off on Windows while an update runs: a power request that the system and the display
// stay on, with the reason that `powercfg /requests` shows, or where the system has none, the
// calling thread's execution state. Windows lets no program hold off a sleep chosen by the user or
// a closed lid, nor a shut-down from a console program: those are not held off. Message thread.
class PowerRequest : public SleepInhibitor
{
public:
    ~PowerRequest() override { release(); }

    std::vector<std::string> acquire (const std::string& who, const std::string& why) override;
    void release() override;

private:
    HANDLE request = INVALID_HANDLE_VALUE;
    bool executionState = false;
};
