#pragma once

#include "FdWatch.h"

// Stands in for the message loop of the watches (FdWatch) that the fuzzed code makes.
namespace ManualFdWatch
{
    // Makes the call a watch of `fd` would get; false when nothing watches it.
    bool readable (int fd);
}
