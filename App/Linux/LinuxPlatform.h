#pragma once

#include "Platform.h"

// The program on a Linux desktop: the controller through libudev and hidraw, sleep held off by
// systemd-logind and the desktop portal, the GNU language variables, the executable from
// /proc/self/exe.
class LinuxPlatform : public Platform
{
public:
    std::unique_ptr<HidAccess> makeHidAccess (const std::string& onlyNode) override;
    std::unique_ptr<SleepInhibitor> makeSleepInhibitor (void* nativeWindow) override;
    std::vector<std::string> preferredLanguages() override;
    std::string executableFile() override;
};

// How the desktop portal names the window whose native handle is `nativeWindow`: "x11:" and its XID
// in hexadecimal; empty for none.
std::string portalWindowName (void* nativeWindow);
