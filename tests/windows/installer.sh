#!/bin/sh
# The Windows release as a user's machine meets it, under wine: tools/windows-release.sh refuses an
# invalid update file and a program that needs a DLL Windows lacks; it signs with a throwaway
# certificate and a timestamp from a throwaway time-stamping authority, and each signature and
# timestamp holds against the throwaway CA; an authority that is down or answers garbage gives no
# release. The installer, run silently in a fresh prefix, puts the files side by side in Program
# Files, a Start-menu entry and an entry in Apps & features; the installed tool finds the update
# file beside it. The silent uninstall, as Apps & features runs it, leaves no file and no key behind.
# A release installed over an older one, silently and clicked through, leaves the new files alone
# there under one entry of the new version: nothing stays of the older one, not even its window
# program that the new one lacks. While the installed window program runs, the silent installer and
# the silent uninstaller end with status 2 and change nothing; clicked through, the installer asks
# that it be closed, and installs at Retry once it has.
#
# Until the build has the window program, a stand-in for it (built here) takes its place, so that
# the release with it is tested as well as the one without.
#
# Usage: installer.sh BUILD   (the mingw-w64 build, with qtx-updtool.exe built)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
wineserver=/usr/lib/wine/wineserver
authority=""
cleanup() {
    [ -z "$authority" ] || kill "$authority" 2>/dev/null
    [ ! -d "$WINEPREFIX" ] || "$wineserver" -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
wine() { "$root/tools/wine-run.sh" "$@"; }
release() { "$root/tools/windows-release.sh" "$@"; }
. "$root/tools/wait-until.sh"
# A build folder with the build's tool in it ($1), for a window program of the test's own or none.
beside_the_tool() {
    mkdir -p "$1/App/Tool" "$1/App/Windows"
    ln -s "$build/App/Tool/qtx-updtool.exe" "$1/App/Tool/"
}
started=$(date +%s)

# The prefix, made before anything runs in it: the release's check runs the tool there too.
wine --prefix >/dev/null || fail "no wine prefix"
"$wineserver" -w

# Three payloads of known bytes, packed as firmware 1.02, and as 1.01 for an older release: the
# update file's version is the release's.
for section in 1 2 3; do seq 1 $((section * 2000)) > "$work/payload$section"; done
for version in 101 102; do
    (cd "$work" && wine "$build/App/Tool/qtx-updtool.exe" pack --version $version $version.upd payload1 payload2 payload3) >/dev/null \
        || fail "cannot pack the update file of firmware $version"
done
upd=$work/102.upd

# An invalid file gives no release, and says why.
head -c 100 "$upd" > "$work/short.upd"
if release "$build" "$work/refused" "$work/short.upd" > "$work/refused.out" 2>&1; then
    fail "a release was made from an invalid update file"
fi
grep -q "is not a valid update file" "$work/refused.out" || fail "the refusal does not say why: $(cat "$work/refused.out")"
[ -z "$(ls -A "$work/refused" 2>/dev/null)" ] || fail "the refusal left $(ls "$work/refused")"

# The build as it is, unsigned: it says so, and which program it lacks.
release "$build" "$work/plain" "$upd" > "$work/plain.out" 2>&1 || fail "no release: $(cat "$work/plain.out")"
grep -qx "not signed: Windows will warn before it runs the installer" "$work/plain.out" || fail "an unsigned release does not say so: $(cat "$work/plain.out")"
name=qtx44-updater-1.02-windows-x64
# The files a zip holds, by name, one line.
zipped() { unzip -Z1 "$1" | sed -n "s|^$name/\(.\)|\1|p" | sort | tr '\n' ' '; }
sorted() { echo "$1" | tr ' ' '\n' | sort | tr '\n' ' '; }
expected="LICENSE.txt QTX-44_UP.upd QTXUpdateProgram.exe README.txt qtx-updtool.exe"
if [ -f "$build/App/Windows/QTXUpdateProgram.exe" ]; then
    window_build=$build
    plain=$expected
else
    grep -q "^no window program: .*QTXUpdateProgram.exe is not built" "$work/plain.out" || fail "the release does not say that it lacks the window program: $(cat "$work/plain.out")"
    plain="LICENSE.txt QTX-44_UP.upd README.txt qtx-updtool.exe"
    # A stand-in window program beside the build's tool, which holds the window program's lock until
    # it is ended.
    window_build=$work/build
    beside_the_tool "$window_build"
    printf '#include <windows.h>\nint WINAPI WinMain(HINSTANCE i, HINSTANCE p, LPSTR c, int s) { CreateMutexW(NULL, TRUE, L"Global\\\\juceAppLock_QTXUpdateProgram"); Sleep(INFINITE); return 0; }\n' > "$work/window.c"
    x86_64-w64-mingw32-gcc-posix -static -mwindows -o "$window_build/App/Windows/QTXUpdateProgram.exe" "$work/window.c" \
        || fail "cannot build the stand-in window program"
fi
[ "$(zipped "$work/plain/$name.zip")" = "$(sorted "$plain")" ] || fail "the zip of the build as it is holds $(zipped "$work/plain/$name.zip")"

# A program that needs a DLL Windows lacks (here winpthread's) is not shipped.
beside_the_tool "$work/foreign"
printf '#include <pthread.h>\nint main(void) { return pthread_self() == 0; }\n' > "$work/foreign.c"
x86_64-w64-mingw32-gcc-posix -pthread -o "$work/foreign/App/Windows/QTXUpdateProgram.exe" "$work/foreign.c" || fail "cannot build the foreign program"
if release "$work/foreign" "$work/foreign-release" "$upd" > "$work/foreign.out" 2>&1; then
    fail "a release shipped a program that imports libwinpthread-1.dll"
fi
grep -q "imports libwinpthread-1.dll, which Windows does not have" "$work/foreign.out" || fail "the refusal does not name the DLL: $(cat "$work/foreign.out")"
[ -z "$(ls -A "$work/foreign-release" 2>/dev/null)" ] || fail "the refusal left $(ls "$work/foreign-release")"

# A throwaway CA and a code-signing certificate from it, with a password in a file.
(
    cd "$work" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=QTX throwaway CA" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign &&
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=QTX throwaway signer" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signer.ext &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext -out signer.pem &&
    openssl rand -hex 16 > password &&
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password -out signer.pfx &&
    mkdir tsa &&
    openssl req -newkey rsa:2048 -nodes -keyout tsa/tsa.key -out tsa.csr -subj "/CN=QTX throwaway time-stamping authority" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' > tsa.ext &&
    openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile tsa.ext -out tsa/tsa.pem
) > "$work/openssl.out" 2>&1 || fail "openssl cannot make the certificates: $(tail -5 "$work/openssl.out")"
# Signed by the throwaway certificate, and timestamped by the throwaway authority.
signed() {
    osslsigncode verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/ca.pem" -in "$1" > "$work/verify.out" 2>&1 \
        || fail "$2 is not signed by the throwaway certificate: $(tail -5 "$work/verify.out")"
    grep -qx "Timestamp Server Signature verification: ok" "$work/verify.out" \
        || fail "$2 carries no timestamp of the throwaway authority: $(grep -i "timestamp" "$work/verify.out")"
}
# The authority ($1: --garbage for one that answers garbage) on a free port; its URL in $url.
start_authority() {
    python3 "$root/tests/windows/tsa_server.py" "$work/tsa" "$@" > "$work/tsa.url" 2> "$work/tsa.err" &
    authority=$!
    wait_until 20 test -s "$work/tsa.url" || fail "the time-stamping authority does not start: $(cat "$work/tsa.err")"
    url=$(cat "$work/tsa.url")
}
stop_authority() {
    kill "$authority"
    wait "$authority" 2>/dev/null
    authority=""
}
sign_with() { release "$@" --certificate "$work/signer.pfx" --password-file "$work/password" --timestamp "$url"; }

start_authority
sign_with "$window_build" "$work/signed" "$upd" > "$work/signed.out" 2>&1 || fail "no signed release: $(cat "$work/signed.out")"
grep -q "^signed: " "$work/signed.out" || fail "a signed release does not say so: $(cat "$work/signed.out")"
setup=$work/signed/$name-setup.exe
[ -f "$setup" ] || fail "no installer: $(cat "$work/signed.out")"
signed "$setup" "the installer"
[ "$(zipped "$work/signed/$name.zip")" = "$(sorted "$expected")" ] || fail "the zip holds $(zipped "$work/signed/$name.zip")"
unzip -q "$work/signed/$name.zip" -d "$work/zip"
for program in qtx-updtool.exe QTXUpdateProgram.exe; do signed "$work/zip/$name/$program" "$program in the zip"; done
cmp -s "$upd" "$work/zip/$name/QTX-44_UP.upd" || fail "the zip carries another update file"

# No time-stamping authority (the one above, stopped), or one that answers garbage, gives no
# release, and the command says which.
stop_authority
for authority_is in down answering-garbage; do
    [ "$authority_is" = down ] || start_authority --garbage
    if sign_with "$window_build" "$work/untimed" "$upd" > "$work/untimed.out" 2>&1; then
        fail "a release was made though the time-stamping authority at $url is $authority_is: $(cat "$work/untimed.out")"
    fi
    grep -q "cannot sign .* with a timestamp from $url" "$work/untimed.out" || fail "the refusal does not say why: $(cat "$work/untimed.out")"
    [ -z "$(ls -A "$work/untimed" 2>/dev/null)" ] || fail "the refusal left $(ls "$work/untimed")"
done
stop_authority

# What a fresh Windows has before the installer runs, outside the users' folders, where wine keeps
# its temporary files.
files_now() { (cd "$WINEPREFIX/drive_c" && find . -path ./users -prune -o -print | sort); }
files_now > "$work/before"

wine "$setup" /S || fail "the silent install failed"
"$wineserver" -w
folder="$WINEPREFIX/drive_c/Program Files/QTX-44 Updater"
[ -d "$folder" ] || fail "nothing in Program Files: $(ls "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/Program Files (x86)")"
# After $3, the installed files are those of the zip unpacked in $1, named in $2, with the
# uninstaller, and no others.
installed_as() {
    [ "$(ls "$folder" | sort | tr '\n' ' ')" = "$(sorted "$2 uninstall.exe")" ] || fail "after $3, $folder holds $(ls "$folder" | tr '\n' ' ')"
    for installed in $2; do cmp -s "$1/$installed" "$folder/$installed" || fail "after $3, the installed $installed is not the zip's"; done
}
installed_as "$work/zip/$name" "$expected" "the install"
for installed in qtx-updtool.exe QTXUpdateProgram.exe uninstall.exe; do signed "$folder/$installed" "the installed $installed"; done
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QTX-44 Updater.lnk"
[ -f "$shortcut" ] || fail "no Start-menu entry: $(cd "$WINEPREFIX/drive_c" && find . -name '*.lnk')"
grep -q "QTXUpdateProgram.exe" "$shortcut" || fail "the Start-menu entry does not start the window program"

# The entries in Apps & features that show the updater, by key, one a line, into $work/entries.
entries() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s > "$work/uninstall.raw" 2>&1 \
        || fail "cannot list Apps & features: $(tail -3 "$work/uninstall.raw")"
    tr -d '\r' < "$work/uninstall.raw" | awk '/^HKEY_/ { key = $0 } /^ +DisplayName +REG_SZ +QTX-44 Updater$/ { print key }' > "$work/entries"
}
# The one entry: its values go to $work/key.
the_entry() {
    entries
    [ "$(wc -l < "$work/entries")" -eq 1 ] || fail "Apps & features has $(wc -l < "$work/entries") entries of the updater: $(cat "$work/entries"); its keys: $(grep '^HKEY_' "$work/uninstall.raw" | tr -d '\r' | tr '\n' ' ')"
    wine reg query "$(cat "$work/entries")" > "$work/key.raw" 2>&1 || fail "cannot read $(cat "$work/entries")"
    tr -d '\r' < "$work/key.raw" > "$work/key"
}
value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" "$work/key"; }
the_entry
grep -qx 'HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QTX44Updater' "$work/entries" \
    || fail "the entry's key, which every release must share, is $(cat "$work/entries")"
[ "$(value DisplayName)" = "QTX-44 Updater" ] || fail "DisplayName is '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "1.02" ] || fail "DisplayVersion is '$(value DisplayVersion)'"
[ "$(value Publisher)" = "QTX Updater developers" ] || fail "Publisher is '$(value Publisher)'"
[ "$(value DisplayIcon)" = 'C:\Program Files\QTX-44 Updater\QTXUpdateProgram.exe' ] || fail "DisplayIcon is '$(value DisplayIcon)'"
{ [ "$(value NoModify)" = "0x1" ] && [ "$(value NoRepair)" = "0x1" ]; } || fail "Apps & features offers to change or repair: $(cat "$work/key")"
# shellcheck disable=SC2086
size=$(cd "$folder" && cat $expected | wc -c)
[ "$(($(value EstimatedSize)))" -eq $(((size + 1023) / 1024)) ] || fail "EstimatedSize is $(value EstimatedSize), the files take $size bytes"
quiet=$(value QuietUninstallString)
[ "$quiet" = '"C:\Program Files\QTX-44 Updater\uninstall.exe" /S' ] || fail "QuietUninstallString is '$quiet'"
[ "$(value UninstallString)" = '"C:\Program Files\QTX-44 Updater\uninstall.exe"' ] || fail "UninstallString is '$(value UninstallString)'"

# The installed tool reads the update file installed beside it.
wine "$folder/qtx-updtool.exe" info 'C:\Program Files\QTX-44 Updater\QTX-44_UP.upd' > "$work/info.raw" 2>&1 || fail "the installed tool: $(cat "$work/info.raw")"
tr -d '\r' < "$work/info.raw" > "$work/info"
{ head -n 1 "$work/info" | grep -qx "version: 1.02 (102)" && tail -n 1 "$work/info" | grep -qx "valid"; } || fail "the installed tool says: $(cat "$work/info")"

# While the window program runs: it does once it holds its single-instance lock.
for aid in click_through lock_held; do
    x86_64-w64-mingw32-gcc-posix -static -Wall -Wextra -o "$work/$aid.exe" "$root/tests/windows/$aid.c" || fail "cannot build the aid $aid"
done
# Not through wine(), whose shell would have the pid that is ended.
"$root/tools/wine-run.sh" "$folder/QTXUpdateProgram.exe" > "$work/window.out" 2>&1 & window=$!
lock_held_or_ended() { wine "$work/lock_held.exe" juceAppLock_QTXUpdateProgram || ! kill -0 "$window" 2>/dev/null; }
{ wait_until 60 lock_held_or_ended && kill -0 "$window" 2>/dev/null; } || fail "the installed window program does not run: $(cat "$work/window.out")"
# The release as it is: each file by its inode and time too (a file written again with the same
# bytes is another), and the entry's values.
release_now() {
    find "$folder" "$shortcut" -type f -exec stat -c '%n %i %Y %s' {} + | sort
    (cd "$folder" && cksum ./*)
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QTX44Updater' 2>&1 | tr -d '\r'
}
release_now > "$work/held"
# $1, run by the rest, ends with status 2 and leaves the release as it was.
refused() {
    what=$1
    shift
    wine "$@"
    status=$?
    kill -0 "$window" 2>/dev/null || fail "the window program ended during $what: $(cat "$work/window.out")"
    [ "$status" -eq 2 ] || fail "$what while the window program runs ended with status $status, not 2"
    release_now | diff "$work/held" - > "$work/changed" || fail "$what while the window program runs changed the release: $(cat "$work/changed")"
}
refused "the silent install" "$setup" /S
# The uninstaller that Apps & features starts hands over to a copy of itself and ends with status 0
# whatever the copy does; this runs it as that copy, in place. The folder follows "_?=" unquoted,
# and wine joins its arguments with spaces.
refused "the silent uninstall" 'C:\Program Files\QTX-44 Updater\uninstall.exe' /S '_?=C:\Program' 'Files\QTX-44' 'Updater'
# Clicked through, the installer asks, and asks again at Retry while the window program runs; at
# Retry after it has closed, it installs.
windows_path() { echo "Z:$1" | tr / '\\'; }
wine "$work/click_through.exe" 60 "$(windows_path "$setup")" > "$work/asked.raw" 2>&1 & clicking=$!
asked() { [ "$(grep -c "^&Retry" "$work/asked.raw")" -ge 2 ]; }
asked_or_ended() { asked || ! kill -0 "$clicking" 2>/dev/null; }
wait_until 60 asked_or_ended || fail "the installer has not asked twice within 60 s: $(cat "$work/asked.raw")"
asked || fail "the installer did not ask, then ask again, that the window program be closed: $(cat "$work/asked.raw")"
kill "$window"
wait "$window" 2>/dev/null
wait "$clicking" || fail "the install at Retry failed: $(cat "$work/asked.raw")"
asked=$(tr -d '\r' < "$work/asked.raw" | tr '\n' ' ')
echo "$asked" | grep -Eqx '(&Retry )+&Install &Close ' || fail "the installer's pages at Retry were: $asked"
"$wineserver" -w
installed_as "$work/zip/$name" "$expected" "the install at Retry"

# The silent uninstall, as Apps & features runs it (its command is checked above). The uninstaller goes on from a copy of itself
# in the temporary folder: the server's end is the sign that it is done.
uninstall() {
    wine 'C:\Program Files\QTX-44 Updater\uninstall.exe' /S || fail "the silent uninstall failed"
    "$wineserver" -w
    files_now > "$work/after"
    diff "$work/before" "$work/after" > "$work/left" || fail "the uninstall left: $(cat "$work/left")"
    entries
    [ ! -s "$work/entries" ] || fail "the uninstall left the entry $(cat "$work/entries")"
    "$wineserver" -w
    if grep -i -l "qtx" "$WINEPREFIX/system.reg" "$WINEPREFIX/userdef.reg" > /dev/null; then
        fail "the uninstall left in the registry: $(grep -i "qtx" "$WINEPREFIX/system.reg" "$WINEPREFIX/userdef.reg")"
    fi
}
uninstall

# An upgrade: the release of 1.02 without the window program, over the older one of 1.01 with it.
# A user runs it silently, or clicks through its pages, which the aid does as a user would.
old=qtx44-updater-1.01-windows-x64
release "$window_build" "$work/old" "$work/101.upd" > "$work/old.out" 2>&1 || fail "no older release: $(cat "$work/old.out")"
beside_the_tool "$work/tool-only"
release "$work/tool-only" "$work/new" "$upd" > "$work/new.out" 2>&1 || fail "no release without the window program: $(cat "$work/new.out")"
new_files="LICENSE.txt QTX-44_UP.upd README.txt qtx-updtool.exe"
[ "$(zipped "$work/new/$name.zip")" = "$(sorted "$new_files")" ] || fail "the zip without the window program holds $(zipped "$work/new/$name.zip")"
unzip -q "$work/new/$name.zip" -d "$work/new-zip"
new_setup=$(windows_path "$work/new/$name-setup.exe")
for way in silently "clicked through"; do
    wine "$work/old/$old-setup.exe" /S || fail "the older release does not install"
    "$wineserver" -w
    { [ -f "$folder/QTXUpdateProgram.exe" ] && [ -f "$shortcut" ]; } || fail "the older release has no window program in $folder"
    if [ "$way" = silently ]; then
        wine "$work/new/$name-setup.exe" /S || fail "the upgrade failed"
    else
        wine "$work/click_through.exe" 60 "$new_setup" > "$work/clicked.raw" 2>&1 || fail "the upgrade failed: $(cat "$work/clicked.raw")"
        [ "$(tr -d '\r' < "$work/clicked.raw" | tr '\n' ' ')" = "&Install &Close " ] || fail "the installer's pages were not those of an install: $(cat "$work/clicked.raw")"
    fi
    "$wineserver" -w
    installed_as "$work/new-zip/$name" "$new_files" "the upgrade ($way)"
    [ ! -f "$shortcut" ] || fail "the Start-menu entry of the older release stays after the upgrade ($way)"
    the_entry
    [ "$(value DisplayVersion)" = "1.02" ] || fail "the upgrade ($way) left DisplayVersion '$(value DisplayVersion)'"
    uninstall
done

echo "windows release: refused, signed, timestamped, installed, run, upgraded and uninstalled in $(($(date +%s) - started)) s; installer $(wc -c < "$setup") bytes, zip $(wc -c < "$work/signed/$name.zip") bytes"
