// The emulated controller stands on a real kernel's tree: from its hidraw node up to its USB device,
// the same devices at the same places, with the same subsystems, device types and the attributes the
// updater reads, as umockdev-record wrote them down for a gadget controller on Debian's own kernel
// (tests/kernel/qtx44-gadget.umockdev; the real-kernel stage compares the kernel with it too).
#include "ControllerTree.h"
#include "DeviceLinkTest.h"

#include <fstream>

TEST_F (DeviceLinkTest, TheEmulatedControllerStandsOnARealKernelsTree)
{
    std::ifstream recording (QTX_KERNEL_RECORDING);
    const auto real = ControllerTree::recorded (recording);
    ASSERT_EQ (real.size(), 4u) << "the recording holds the hidraw node, the HID device, the interface and the USB device";

    addController (qtx44 (0x0100)).plug();
    EXPECT_EQ (ControllerTree::shown ("hidraw0"), real);
}
