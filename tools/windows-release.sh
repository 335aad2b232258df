#!/bin/sh
# The Windows release of the command-line tool: qtx-updtool.exe (built in BUILD, the mingw-w64
# build), its README for Windows and the licence, in one zip. Fails if the .exe would need a DLL that
# a bare Windows 10 or 11 lacks.
#
# Usage: tools/windows-release.sh BUILD OUTPUT_FOLDER   (prints the zip's path)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 BUILD OUTPUT_FOLDER" >&2; exit 2; }
build=$1
mkdir -p "$2"
output=$(cd "$2" && pwd)
exe=$build/App/Tool/qtx-updtool.exe
[ -f "$exe" ] || { echo "windows-release: $exe is missing (build the Windows build first)" >&2; exit 1; }

# Windows' own DLLs, present on every Windows 10 and 11; anything else must be linked in.
system_dlls="advapi32.dll cfgmgr32.dll comdlg32.dll gdi32.dll hid.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll version.dll wininet.dll winmm.dll ws2_32.dll"
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
    case " $(echo $system_dlls) " in
        *" $dll "*) ;;
        *) echo "windows-release: $exe imports $dll, which Windows does not have" >&2; exit 1 ;;
    esac
done

version=$(sed -n 's/^project(QTXUpdateProgram VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=qtx-updtool-$version-windows-x64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
x86_64-w64-mingw32-strip -o "$work/$name/qtx-updtool.exe" "$exe"
cp "$root/App/Windows/README-Windows.txt" "$work/$name/README.txt"
cp "$root/LICENSE" "$work/$name/LICENSE.txt"
rm -f "$output/$name.zip"
# The texts with Windows' line ends (-l), for Notepad; the .exe as it is.
(cd "$work" && zip -q -X -l "$output/$name.zip" "$name/README.txt" "$name/LICENSE.txt" && zip -q -X "$output/$name.zip" "$name/qtx-updtool.exe")
echo "$output/$name.zip"
