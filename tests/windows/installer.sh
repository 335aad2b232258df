#!/bin/sh
# The Windows release as a user's machine meets it, under wine: tools/windows-release.sh refuses an
# invalid update file and a program that needs a DLL Windows lacks; it signs with a throwaway
# certificate, and each signature holds against the throwaway CA. The installer, run silently in a
# fresh prefix, puts the files side by side in Program Files, a Start-menu entry and an entry in
# Apps & features; the installed tool finds the update file beside it. The silent uninstall, as
# Apps & features runs it, leaves no file and no key behind.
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
cleanup() {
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
started=$(date +%s)

# The prefix, made before anything runs in it: the release's check runs the tool there too.
wine --prefix >/dev/null || fail "no wine prefix"
"$wineserver" -w

# Three payloads of known bytes, packed as firmware 1.02.
for section in 1 2 3; do seq 1 $((section * 2000)) > "$work/payload$section"; done
(cd "$work" && wine "$build/App/Tool/qtx-updtool.exe" pack --version 102 QTX-44_UP.upd payload1 payload2 payload3) >/dev/null \
    || fail "cannot pack the update file"
upd=$work/QTX-44_UP.upd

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
    # A stand-in window program beside the build's tool.
    window_build=$work/build
    mkdir -p "$window_build/App/Tool" "$window_build/App/Windows"
    ln -s "$build/App/Tool/qtx-updtool.exe" "$window_build/App/Tool/"
    printf '#include <windows.h>\nint WINAPI WinMain(HINSTANCE i, HINSTANCE p, LPSTR c, int s) { return 0; }\n' > "$work/window.c"
    x86_64-w64-mingw32-gcc-posix -static -mwindows -o "$window_build/App/Windows/QTXUpdateProgram.exe" "$work/window.c" \
        || fail "cannot build the stand-in window program"
fi
[ "$(zipped "$work/plain/$name.zip")" = "$(sorted "$plain")" ] || fail "the zip of the build as it is holds $(zipped "$work/plain/$name.zip")"

# A program that needs a DLL Windows lacks (here winpthread's) is not shipped.
mkdir -p "$work/foreign/App/Tool" "$work/foreign/App/Windows"
ln -s "$build/App/Tool/qtx-updtool.exe" "$work/foreign/App/Tool/"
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
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password -out signer.pfx
) > "$work/openssl.out" 2>&1 || fail "openssl cannot make the certificate: $(tail -5 "$work/openssl.out")"
signed() {
    osslsigncode verify -CAfile "$work/ca.pem" -in "$1" > "$work/verify.out" 2>&1 || fail "$2 is not signed by the throwaway certificate: $(tail -5 "$work/verify.out")"
}

release "$window_build" "$work/signed" "$upd" --certificate "$work/signer.pfx" --password-file "$work/password" > "$work/signed.out" 2>&1 \
    || fail "no signed release: $(cat "$work/signed.out")"
grep -q "^signed: " "$work/signed.out" || fail "a signed release does not say so: $(cat "$work/signed.out")"
setup=$work/signed/$name-setup.exe
[ -f "$setup" ] || fail "no installer: $(cat "$work/signed.out")"
signed "$setup" "the installer"
[ "$(zipped "$work/signed/$name.zip")" = "$(sorted "$expected")" ] || fail "the zip holds $(zipped "$work/signed/$name.zip")"
unzip -q "$work/signed/$name.zip" -d "$work/zip"
for program in qtx-updtool.exe QTXUpdateProgram.exe; do signed "$work/zip/$name/$program" "$program in the zip"; done
cmp -s "$upd" "$work/zip/$name/QTX-44_UP.upd" || fail "the zip carries another update file"

# What a fresh Windows has before the installer runs, outside the users' folders, where wine keeps
# its temporary files.
files_now() { (cd "$WINEPREFIX/drive_c" && find . -path ./users -prune -o -print | sort); }
files_now > "$work/before"

wine "$setup" /S || fail "the silent install failed"
"$wineserver" -w
folder="$WINEPREFIX/drive_c/Program Files/QTX-44 Updater"
[ -d "$folder" ] || fail "nothing in Program Files: $(ls "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/Program Files (x86)")"
for installed in $expected uninstall.exe; do [ -f "$folder/$installed" ] || fail "$installed is not in $folder"; done
for installed in $expected; do cmp -s "$work/zip/$name/$installed" "$folder/$installed" || fail "the installed $installed is not the zip's"; done
for installed in qtx-updtool.exe QTXUpdateProgram.exe uninstall.exe; do signed "$folder/$installed" "the installed $installed"; done
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QTX-44 Updater.lnk"
[ -f "$shortcut" ] || fail "no Start-menu entry: $(cd "$WINEPREFIX/drive_c" && find . -name '*.lnk')"
grep -q "QTXUpdateProgram.exe" "$shortcut" || fail "the Start-menu entry does not start the window program"

# The entry in Apps & features.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QTX44Updater'
wine reg query "$key" > "$work/key.raw" 2>&1 || fail "no key $key"
tr -d '\r' < "$work/key.raw" > "$work/key"
value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" "$work/key"; }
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

# The silent uninstall, as Apps & features runs it (its command is checked above). The uninstaller goes on from a copy of itself
# in the temporary folder: the server's end is the sign that it is done.
wine 'C:\Program Files\QTX-44 Updater\uninstall.exe' /S || fail "the silent uninstall failed"
"$wineserver" -w
files_now > "$work/after"
diff "$work/before" "$work/after" > "$work/left" || fail "the uninstall left: $(cat "$work/left")"
if wine reg query "$key" > /dev/null 2>&1; then fail "the uninstall left the key $key"; fi
"$wineserver" -w
if grep -i -l "qtx" "$WINEPREFIX/system.reg" "$WINEPREFIX/userdef.reg" > /dev/null; then
    fail "the uninstall left in the registry: $(grep -i "qtx" "$WINEPREFIX/system.reg" "$WINEPREFIX/userdef.reg")"
fi

echo "windows release: refused, signed, installed, run and uninstalled in $(($(date +%s) - started)) s; installer $(wc -c < "$setup") bytes, zip $(wc -c < "$work/signed/$name.zip") bytes"
