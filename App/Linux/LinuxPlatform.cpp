#include "LinuxPlatform.h"

#include "ExecutableFile.h"
#include "HidUtil.h"
#include "PreferredLanguages.h"
#include "SessionInhibitor.h"

std::unique_ptr<HidAccess> LinuxPlatform::makeHidAccess()
{
    return std::make_unique<HidUtil>();
}

std::unique_ptr<SleepInhibitor> LinuxPlatform::makeSleepInhibitor()
{
    return std::make_unique<SessionInhibitor>();
}

std::vector<std::string> LinuxPlatform::preferredLanguages()
{
    return PreferredLanguages::fromEnvironment();
}

std::string LinuxPlatform::executableFile()
{
    return runningExecutableFile().getFullPathName().toStdString();
}
