#include "EmulatedUsb.h"

#include <umockdev.h>

#include <cstdlib>
#include <stdexcept>

EmulatedUsb::EmulatedUsb()
{
    // umockdev_in_mock_environment() does not see the wrapper; its library in LD_PRELOAD is the sign.
    const char* preload = std::getenv ("LD_PRELOAD");

    if (preload == nullptr || std::string (preload).find ("libumockdev-preload") == std::string::npos)
        throw std::runtime_error ("run this test under umockdev-wrapper: without it, /sys and /dev are the real ones");

    bed = umockdev_testbed_new();
    // The returned string belongs to the caller, so it is copied and then freed.
    gchar* folder = umockdev_testbed_get_root_dir (bed);
    rootFolder = folder;
    g_free (folder);
}

EmulatedUsb::~EmulatedUsb()
{
    // Removes the testbed's folder.
    g_object_unref (bed);
}
