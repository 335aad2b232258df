#!/bin/sh
# Shows a whole update without the hardware: installs what the emulation needs, builds the updater
# and the demo, and runs the real updater against a simulated QTX-44 (firmware 1.00) with a
# generated update file (1.02). Press OK, then Start; OK at the end quits.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh test
. ./tools/build-flags.sh
build_targets ON QTXUpdateProgram qtx-demo
program=$(find build/App/Linux/QTXUpdateProgram_artefacts -type f -name QTXUpdateProgram -perm -u+x | head -1)
exec ./tests/hid/run-under-umockdev.sh build/testing/qtx-demo "$program"
