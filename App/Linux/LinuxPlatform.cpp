/*
 * Supplies the Linux side of Platform: the factories each build a new object that the caller owns,
 * and the other methods delegate to helpers.
 */
#include "LinuxPlatform.h"

#include "ExecutableFile.h"
#include "ControllerChoice.h"
#include "PreferredLanguages.h"
#include "SessionInhibitor.h"

#include <cstdint>
#include <cstdio>

std::unique_ptr<Platform> makeDesktopPlatform()
{
    return std::make_unique<LinuxPlatform>();
}

std::unique_ptr<HidAccess> LinuxPlatform::makeHidAccess (const std::string& onlyNode)
{
    return std::make_unique<ControllerChoice> (openHidBus, onlyNode);
}

std::unique_ptr<SleepInhibitor> LinuxPlatform::makeSleepInhibitor (void* nativeWindow)
{
    // A null window still yields an inhibitor, which then gets an empty name.
    return std::make_unique<SessionInhibitor> (portalWindowName (nativeWindow));
}

std::string portalWindowName (void* nativeWindow)
{
    // JUCE's X11 peer hands out its window's XID as its native handle.
    if (nativeWindow == nullptr)
        return {};

    char name[32];
    // Lowercase hex without a 0x prefix: handle 0x3a00007 gives "x11:3a00007". Even 16 digits fit,
    // needing 21 bytes with the terminator.
    std::snprintf (name, sizeof (name), "x11:%lx", (unsigned long) reinterpret_cast<std::uintptr_t> (nativeWindow));
    return name;
}

std::vector<std::string> LinuxPlatform::preferredLanguages()
{
    return PreferredLanguages::fromEnvironment();
}

std::string LinuxPlatform::executableFile()
{
    return runningExecutableFile().getFullPathName().toStdString();
}
