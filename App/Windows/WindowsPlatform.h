#pragma once

#include "Platform.h"

// The program on Windows: the controller through SetupAPI and hid.dll, sleep (and for a window,
// shut-down) held off by a power request, the user's interface languages, the executable from
// GetModuleFileNameW.
class WindowsPlatform : public Platform
{
public:
    std::unique_ptr<HidAccess> makeHidAccess (const std::string& onlyNode) override;
    std::unique_ptr<SleepInhibitor> makeSleepInhibitor (void* nativeWindow) override;
    std::vector<std::string> preferredLanguages() override;
    std::string executableFile() override;
};
