#!/bin/sh
# Soaks the updater: N updates by qtx-updtool flash's own code in one process (default 1000), then N
# plugs and unplugs followed by the window's updater screen in one process (default 10000), each
# against an emulated QTX-44; prints the failures and the descriptors and resident memory after the
# first round and after the last. Not part of the test command: the updates alone take about
# twenty minutes, the quiet check's second each.
#
# Usage: tools/soak.sh [BUILD_FOLDER [FLASHES [PLUGS]]]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
flashes=${2:-1000}
plugs=${3:-10000}
cmake --build "$build" --target qtx-soak > /dev/null
status=0
"$root/tests/hid/run-under-umockdev.sh" "$build/testing/qtx-soak" flash "$flashes" || status=1
"$root/tests/hid/run-under-umockdev.sh" "$build/testing/qtx-soak" plug "$plugs" || status=1
exit $status
