#pragma once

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

private:
    UMockdevTestbed* bed;
    std::string rootFolder;
    int minors = 0;
    int hidInstances = 0;
};
