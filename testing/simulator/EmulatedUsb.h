#pragma once

#include <mutex>
#include <set>
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

// The kernel's side of USB as far as the device link can see it: a umockdev testbed that takes the
// place of /sys and of the /dev nodes it creates, for this whole process. The process must run
// under umockdev-wrapper, whose preloaded library does the redirecting. One per test.
class EmulatedUsb
{
public:
    EmulatedUsb();
    ~EmulatedUsb();

    EmulatedUsb (const EmulatedUsb&) = delete;
    EmulatedUsb& operator= (const EmulatedUsb&) = delete;

    UMockdevTestbed* testbed() const { return bed; }

    // The folder that stands in for "/": the testbed's /dev/hidraw0 is root() + "/dev/hidraw0".
    const std::string& root() const { return rootFolder; }

    // A hidraw minor number for a new node. None is given out twice, so that a handle the program
    // still has on an unplugged node can never reach a node plugged in later.
    int newMinor() { return minors++; }

    // The kernel's running number of HID devices, the last part of a HID device's name.
    int newHidInstance() { return ++hidInstances; }

    // udev's records, which umockdev does not keep: whether udev has finished with the device at
    // `syspath`. Every device is, but those whose set-up is said to run late, until it ends.
    bool isSetUp (const std::string& syspath) const;
    void expectSetUp (const std::string& syspath, bool late);

    // A symbolic link `name` in /dev to `node`, as a udev rule's SYMLINK+="name" makes.
    void addNodeLink (const std::string& name, const std::string& node);

private:
    UMockdevTestbed* bed;
    std::string rootFolder;
    int minors = 0;
    int hidInstances = 0;
    mutable std::mutex records;
    std::set<std::string> settingUp;
};
