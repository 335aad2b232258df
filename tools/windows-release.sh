#!/bin/sh
# The Windows release of the updater for one firmware release: an installer for 64-bit Windows 10
# and 11 and a portable zip of the same files, the window program (once the build has it), the
# command-line tool and the update file side by side, with a README and the licence. As for the
# Debian package, the update file is checked by the tool's own check first (an invalid one gives no
# release) and its firmware version names the release. No .exe is shipped that needs a DLL a bare
# Windows lacks. With a certificate, the programs, the uninstaller and the installer are signed.
#
# Usage: tools/windows-release.sh BUILD OUTPUT_FOLDER PATH/TO/QTX-44_UP.upd
#            [--certificate CERT.pfx --password-file FILE [--timestamp URL]]
# BUILD is the mingw-w64 build; the wine in tools/wine-run.sh runs its tool for the check.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me="$root/tools/$(basename "$0")"

fail() { echo "windows-release: $*" >&2; exit 1; }

# Windows' own DLLs, present on every Windows 10 and 11; anything else must be linked in.
system_dlls="advapi32.dll cfgmgr32.dll comctl32.dll comdlg32.dll dwmapi.dll dxgi.dll gdi32.dll hid.dll imm32.dll
kernel32.dll msvcrt.dll ole32.dll oleaut32.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
version.dll wininet.dll winmm.dll ws2_32.dll"
check_imports() {
    imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    [ -n "$imports" ] || fail "$1 is not a Windows program"
    for dll in $imports; do
        case " $(echo $system_dlls) " in
            *" $dll "*) ;;
            *) fail "$1 imports $dll, which Windows does not have" ;;
        esac
    done
}

# The certificate comes through the environment, so that makensis can have the uninstaller signed too.
# A timestamp that cannot be had fails the signing: a release is not shipped without the one asked
# for. osslsigncode's own lines say why; OpenSSL's error stack below them does not.
sign() {
    [ -n "${QTX_RELEASE_CERTIFICATE:-}" ] || return 0
    # shellcheck disable=SC2086
    osslsigncode sign -pkcs12 "$QTX_RELEASE_CERTIFICATE" -readpass "$QTX_RELEASE_PASSWORD_FILE" -h sha256 \
        -n "QTX-44 Updater" ${QTX_RELEASE_TIMESTAMP:+-ts "$QTX_RELEASE_TIMESTAMP"} -in "$1" -out "$1.signed" >"$1.log" 2>&1 \
        || fail "osslsigncode cannot sign $(basename "$1")${QTX_RELEASE_TIMESTAMP:+ with a timestamp from $QTX_RELEASE_TIMESTAMP}:" \
            "$(grep -v ':error:' "$1.log" | tail -3 | tr '\n' ' ')"
    mv "$1.signed" "$1"
    rm -f "$1.log"
}

# makensis writes the uninstaller before it packs it into the installer, and calls this on it: the
# one chance to check and sign it.
if [ "${1:-}" = "--uninstaller" ] && [ $# -eq 2 ]; then
    check_imports "$2"
    sign "$2"
    exit 0
fi

usage="usage: $0 BUILD OUTPUT_FOLDER PATH/TO/QTX-44_UP.upd [--certificate CERT.pfx --password-file FILE [--timestamp URL]]"
[ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
build=$(cd "$1" && pwd)
output_folder=$2
file=$3
shift 3
QTX_RELEASE_CERTIFICATE="" QTX_RELEASE_PASSWORD_FILE="" QTX_RELEASE_TIMESTAMP=""
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
    case $1 in
        --certificate) QTX_RELEASE_CERTIFICATE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") ;;
        --password-file) QTX_RELEASE_PASSWORD_FILE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") ;;
        --timestamp) QTX_RELEASE_TIMESTAMP=$2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    shift 2
done
export QTX_RELEASE_CERTIFICATE QTX_RELEASE_PASSWORD_FILE QTX_RELEASE_TIMESTAMP
if [ -n "$QTX_RELEASE_CERTIFICATE" ]; then
    [ -f "$QTX_RELEASE_CERTIFICATE" ] || fail "there is no certificate at $QTX_RELEASE_CERTIFICATE"
    [ -f "$QTX_RELEASE_PASSWORD_FILE" ] || fail "the certificate needs --password-file, the file of its password"
elif [ -n "$QTX_RELEASE_PASSWORD_FILE$QTX_RELEASE_TIMESTAMP" ]; then
    fail "--password-file and --timestamp go with --certificate"
fi

tool=$build/App/Tool/qtx-updtool.exe
window=$build/App/Windows/QTXUpdateProgram.exe
[ -f "$tool" ] || fail "$tool is missing (build the Windows build first)"
[ -f "$file" ] || fail "there is no update file at $file"
file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")

# The tool that ships checks the file that ships.
if ! report=$("$root/tools/wine-run.sh" "$tool" info "$file" 2>&1); then
    fail "$file is not a valid update file: $(echo "$report" | tr -d '\r' | tail -1)"
fi
version=$(echo "$report" | tr -d '\r' | sed -n 's/^version: \([0-9]*\.[0-9][0-9]\) (.*/\1/p')
[ -n "$version" ] || fail "$file names no firmware version: $(echo "$report" | tr -d '\r' | head -1)"
echo "update file: firmware $version, valid ($file)"

check_imports "$tool"
if [ -f "$window" ]; then
    check_imports "$window"
else
    window=""
    echo "no window program: $build/App/Windows/QTXUpdateProgram.exe is not built; the release has the command-line tool only"
fi

name=qtx44-updater-$version-windows-x64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$work/$name
mkdir "$files"
x86_64-w64-mingw32-strip -o "$files/qtx-updtool.exe" "$tool"
[ -z "$window" ] || x86_64-w64-mingw32-strip -o "$files/QTXUpdateProgram.exe" "$window"
for program in "$files"/*.exe; do sign "$program"; done
cp "$file" "$files/QTX-44_UP.upd"
# The texts with Windows' line ends, for Notepad.
sed 's/$/\r/' "$root/App/Windows/README-Windows.txt" > "$files/README.txt"
sed 's/$/\r/' "$root/LICENSE" > "$files/LICENSE.txt"

# Apps & features shows the size in KiB.
size_kb=$(( ($(cat "$files"/* | wc -c) + 1023) / 1024 ))
makensis -V2 -NOCD -DVERSION="$version" -DFILES="$files" -DOUTFILE="$work/$name-setup.exe" -DSIZE_KB="$size_kb" \
    -DUNINSTALLER_STEP="'$me' --uninstaller" ${window:+-DWINDOW} "$root/App/Windows/installer/qtx44-updater.nsi" \
    > "$work/makensis.log" 2>&1 || fail "makensis failed: $(tail -5 "$work/makensis.log")"
check_imports "$work/$name-setup.exe"
sign "$work/$name-setup.exe"
(cd "$work" && zip -q -X -r "$name.zip" "$name")

mkdir -p "$output_folder"
output=$(cd "$output_folder" && pwd)
for made in "$name-setup.exe" "$name.zip"; do
    mv -f "$work/$made" "$output/$made"
    echo "made $output/$made ($(wc -c < "$output/$made") bytes)"
done
if [ -n "$QTX_RELEASE_CERTIFICATE" ]; then
    echo "signed: the programs, the uninstaller and the installer"
else
    echo "not signed: Windows will warn before it runs the installer"
fi
