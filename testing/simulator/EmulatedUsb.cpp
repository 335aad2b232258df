/*
 * Ties a umockdev testbed's life to one object and refuses to start without the preloaded library.
 * The paths still being set up live in a set under a lock of their own, so they can be asked after
 * from another thread.
 */
#include "EmulatedUsb.h"

#include <umockdev.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

EmulatedUsb::EmulatedUsb()
{
    // umockdev_in_mock_environment() does not see the wrapper; its library in LD_PRELOAD is the sign.
    const char* preload = std::getenv ("LD_PRELOAD");

    // Checked before the testbed exists: a throwing constructor runs no destructor, so nothing
    // would release it.
    if (preload == nullptr || std::string (preload).find ("libumockdev-preload") == std::string::npos)
        throw std::runtime_error ("run this test under umockdev-wrapper: without it, /sys and /dev are the real ones");

    bed = umockdev_testbed_new();
    // The caller owns the returned string, so it is copied and freed.
    gchar* folder = umockdev_testbed_get_root_dir (bed);
    rootFolder = folder;
    g_free (folder);
}

EmulatedUsb::~EmulatedUsb()
{
    // Removes the testbed's folder.
    g_object_unref (bed);
}

bool EmulatedUsb::isSetUp (const std::string& syspath) const
{
    const std::scoped_lock guard (records);
    return settingUp.count (syspath) == 0;
}

void EmulatedUsb::expectSetUp (const std::string& syspath, bool late)
{
    const std::scoped_lock guard (records);

    if (late)
        settingUp.insert (syspath);
    else
        settingUp.erase (syspath);
}

void EmulatedUsb::addNodeLink (const std::string& name, const std::string& node)
{
    // udev makes the link relative, as "hidraw3".
    std::filesystem::create_symlink (std::filesystem::path (node).filename(), rootFolder + "/dev/" + name);
}
