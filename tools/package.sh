#!/bin/sh
# Builds the Debian package of the updater with one update file, with Debian's own tools:
#
#   ./tools/package.sh PATH/TO/QTX-44_UP.upd
#
# One package carries one firmware release: the file is checked with the program's own check
# (a missing or invalid one gives no package), its firmware version becomes the package's (1.02 ->
# 1.02-1), and the package lands in dist/.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 PATH/TO/QTX-44_UP.upd" >&2
    exit 2
fi
if [ ! -f "$1" ]; then
    echo "package.sh: there is no update file at $1" >&2
    exit 1
fi
file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh package
. ./tools/build-flags.sh

# The program's own check, built as the package builds it.
# shellcheck disable=SC2086
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=None -DQTX_BUILD_TESTS=OFF $cache_launcher >/dev/null
cmake --build build-package --target qtx-updtool >/dev/null
if ! report=$(build-package/App/Tool/qtx-updtool info "$file" 2>&1); then
    echo "package.sh: $file is not a valid update file: $(echo "$report" | tail -1)" >&2
    exit 1
fi
version=$(echo "$report" | sed -n 's/^version: \([0-9]*\.[0-9][0-9]\) (.*/\1/p')

# What this build alone needs in debian/: the file and the release's changelog entry.
cleanup() { rm -f debian/QTX-44_UP.upd debian/changelog; }
trap cleanup EXIT
cp "$file" debian/QTX-44_UP.upd
cat > debian/changelog <<ENTRY
qtx44-updater ($version-1) unstable; urgency=medium

  * Firmware $version for the QTX-44, with the updater of $(git describe --always --dirty 2>/dev/null || echo "this source").

 -- QTX Updater developers <qtx44-updater@users.noreply.github.com>  $(date -R)
ENTRY

# dpkg-buildpackage sets the flags itself, and debhelper adds CPPFLAGS to them once.
env -u CFLAGS -u CXXFLAGS -u LDFLAGS dpkg-buildpackage -b -us -uc
debian/rules clean >/dev/null

# dpkg-buildpackage leaves its results beside the source folder.
mkdir -p dist
for result in ../qtx44-updater_"$version"-1_*; do
    mv "$result" dist/
done
echo "built dist/$(cd dist && ls qtx44-updater_"$version"-1_*.deb)"
