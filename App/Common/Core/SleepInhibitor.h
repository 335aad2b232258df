#pragma once

#include "Diagnostics.h"

#include <string>
#include <vector>

// Holds off what would cut an update short while it is held: the machine's sleep and shut-down, the
// idle action, the suspend of a closed lid, and the desktop session's own suspend, idle and log-out.
class SleepInhibitor
{
public:
    virtual ~SleepInhibitor() = default;

    // Takes the locks for `who`, saying `why`. Whatever could not be held off, one diagnostic line
    // each; empty when all is held.
    virtual std::vector<std::string> acquire (const std::string& who, const std::string& why) = 0;

    virtual void release() = 0;
};

// Holds `inhibitor` for as long as it lives, and tells `diagnostics` what could not be held off.
class SleepHold
{
public:
    SleepHold (SleepInhibitor& held, const std::string& who, const Diagnostics& diagnostics) : inhibitor (held)
    {
        for (const auto& line : inhibitor.acquire (who, "Updating the QTX-44 firmware"))
            if (diagnostics)
                diagnostics (line);
    }

    ~SleepHold() { inhibitor.release(); }

    SleepHold (const SleepHold&) = delete;
    SleepHold& operator= (const SleepHold&) = delete;

private:
    SleepInhibitor& inhibitor;
};
