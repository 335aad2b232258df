#pragma once

#include "HidAccess.h"
#include "SleepInhibitor.h"

#include <memory>
#include <string>
#include <vector>

// What the portable program asks of the desktop it runs on. The platform layer provides it; the
// program's entry point hands it to the main component.
class Platform
{
public:
    virtual ~Platform() = default;

    // The device link's way to the controller; a new one for each start of the link. It takes the
    // first free controller, or with `onlyNode` ("/dev/hidraw3") that one only.
    virtual std::unique_ptr<HidAccess> makeHidAccess (const std::string& onlyNode) = 0;

    // A lock on sleep, shut-down and the rest, not yet held, for the update shown in the window
    // whose native handle is `nativeWindow` (none: an update without a window).
    virtual std::unique_ptr<SleepInhibitor> makeSleepInhibitor (void* nativeWindow) = 0;

    // The desktop's preferred languages, most preferred first ("de-DE", "zh-Hant", "en").
    virtual std::vector<std::string> preferredLanguages() = 0;

    // The running program's executable file itself, every link on the way resolved: the update
    // file lies in its folder.
    virtual std::string executableFile() = 0;
};

// The platform layer of the desktop this program is built for.
std::unique_ptr<Platform> makeDesktopPlatform();
