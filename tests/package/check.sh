#!/bin/sh
# The Debian package as a user's machine meets it: built by tools/package.sh from a generated update
# file (firmware 1.02), reviewed by lintian (no error), its desktop entry and metainfo valid,
# installed with apt-get, the installed program started from its desktop entry's command on the X
# display, where it finds its update file; and purged, leaving no file behind.
#
# Usage (on an X display with a window manager, as root or with sudo): check.sh QTX-UPDTOOL
updtool=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
# The window helpers' arguments: the program, installed later, the resources and the screenshots.
set -- "" "$root/App/Binary" "$root/build/screenshots"
. "$root/tests/window/common.sh"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
id=io.github.qtx44updater.QTX44Updater

# Three payloads of known bytes, packed as firmware 1.02.
for section in 1 2 3; do seq 1 $((section * 2000)) > "$workdir/payload$section"; done
"$updtool" pack --version 102 "$workdir/QTX-44_UP.upd" "$workdir/payload1" "$workdir/payload2" "$workdir/payload3" >/dev/null \
    || fail "cannot pack the update file"

# An invalid file gives no package.
head -c 100 "$workdir/QTX-44_UP.upd" > "$workdir/short.upd"
if "$root/tools/package.sh" "$workdir/short.upd" > "$workdir/refused.out" 2>&1; then
    fail "a package was built from an invalid update file"
fi
grep -q "is not a valid update file" "$workdir/refused.out" || fail "the refusal does not say why: $(tail -3 "$workdir/refused.out")"

"$root/tools/package.sh" "$workdir/QTX-44_UP.upd" > "$workdir/package.out" 2>&1 || fail "no package: $(tail -20 "$workdir/package.out")"
deb="$root/dist/qtx44-updater_1.02-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb"

lintian --fail-on error --tag-display-limit 0 "$deb" > "$workdir/lintian.out" 2>&1 || fail "lintian: $(cat "$workdir/lintian.out")"
dpkg-deb -x "$deb" "$workdir/contents"
desktop-file-validate "$workdir/contents/usr/share/applications/$id.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$workdir/contents/usr/share/metainfo/$id.metainfo.xml" > "$workdir/appstream.out" 2>&1 \
    || fail "the metainfo is not valid: $(cat "$workdir/appstream.out")"
grep -q '<release version="1.02"' "$workdir/contents/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo names no release 1.02"
cmp "$workdir/QTX-44_UP.upd" "$workdir/contents/usr/lib/qtx44-updater/QTX-44_UP.upd" || fail "the package carries another update file"
bash -n "$workdir/contents/usr/share/bash-completion/completions/qtx-updtool" || fail "the package carries no bash completion for qtx-updtool"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" > "$workdir/install.out" 2>&1 \
    || fail "apt-get cannot install the package: $(tail -5 "$workdir/install.out")"
dpkg -L qtx44-updater > "$workdir/installed"

# The installed program, started as the desktop entry starts it. Return presses OK: with its update
# file found and valid, it shows the steps to connect the controller, not the file's error.
program=$(sed -n 's/^Exec=//p' "/usr/share/applications/$id.desktop")
start_program "the installed program"
activate "$window"
xdotool key Return
wait_for_pixel 200 80 10 "$background" || fail "Return did not leave the language screen"
import -window "$window" "$shots/package-installed.png"
# The steps fill the rows below the heading; the file's error is one line.
ink=$(convert "$shots/package-installed.png" -crop 270x50+105+40 +repage -colorspace gray -format '%[fx:mean]' info:)
awk -v m="$ink" 'BEGIN { exit !(m < 0.88) }' || fail "the installed program did not find its update file (screen in $shots/package-installed.png)"
kill "$pid"
wait_for_exit "$pid" || fail "the installed program did not end"
pids=""

$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q qtx44-updater > "$workdir/purge.out" 2>&1 || fail "apt-get cannot purge the package"
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then fail "the purge left $path behind"; fi
done < "$workdir/installed"

echo "package built, reviewed, installed, started and purged; lintian says:"
cat "$workdir/lintian.out"
