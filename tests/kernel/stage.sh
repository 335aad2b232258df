#!/bin/sh
# What the real-kernel bed runs in one boot of its guest: the tests of the command line and the device
# link against gadget controllers, then the real program's window on Xvfb there. Fails if either does.
# Called as: stage.sh KERNEL_TESTS PROGRAM DEMO RESOURCES SCREENSHOTS
set -u
here=$(cd "$(dirname "$0")" && pwd)
status=0
"$1" || status=1
"$here/../../tools/with-display.sh" "$here/window.sh" "$2" "$4" "$5" "$3" || status=1
exit $status
