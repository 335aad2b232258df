#!/bin/sh
# The tests to run first after a change, in a few minutes: the portable core's, the text tables',
# the HID layer's and the device link's (against controllers that umockdev emulates), the screens
# drawn into images, and the command-line tool's. No X display, QEMU or wine. The whole test
# command, tools/test.sh, is what CI runs; this shares its normal build tree, build/.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh test
. ./tools/build-flags.sh
build_targets ON test_programs qtx-updtool
# The tests of real windows, of the real-kernel bed and of the test scripts are the whole command's.
ctest --test-dir build --output-on-failure --parallel "$(nproc)" -E '^(window|kernel|tools)\.'
