#pragma once

#include "Platform.h"

// The program on a Linux desktop: the controller through libudev and hidraw, sleep held off by
// systemd-logind, the GNU language variables, the executable from /proc/self/exe.
class LinuxPlatform : public Platform
{
public:
    std::unique_ptr<HidAccess> makeHidAccess() override;
    std::unique_ptr<SleepInhibitor> makeSleepInhibitor() override;
    std::vector<std::string> preferredLanguages() override;
    std::string executableFile() override;
};
