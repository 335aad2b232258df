#include "ExecutableFile.h"

#include <climits>
#include <unistd.h>

juce::File runningExecutableFile()
{
    // The kernel's link names the file the process was started from, links already resolved.
    char path[PATH_MAX];
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        return {};

    path[length] = '\0';
    return juce::File (juce::String::fromUTF8 (path, (int) length));
}
