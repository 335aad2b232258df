#!/bin/sh
# Installs what the updater needs, builds it and starts it. The update file QTX-44_UP.upd is read
# from the folder of the executable, which this prints.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh run
. ./tools/build-flags.sh
# The tests and their packages are not needed to run the program.
build_targets OFF QTXUpdateProgram
program=$(find build/App/Linux/QTXUpdateProgram_artefacts -type f -name QTXUpdateProgram -perm -u+x | head -1)
echo "Update file: $(dirname "$root/$program")/QTX-44_UP.upd"
exec "$program" "$@"
