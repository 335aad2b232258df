#pragma once

#include <string>

// Holds off sleep, shut-down and the idle action of the desktop session while it is held.
class SleepInhibitor
{
public:
    virtual ~SleepInhibitor() = default;

    // Takes the lock for `who`, saying `why`. Empty when held; otherwise why not, and nothing is held.
    virtual std::string acquire (const std::string& who, const std::string& why) = 0;

    virtual void release() = 0;
};
