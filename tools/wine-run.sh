#!/bin/sh
# Runs a 64-bit Windows console program under wine, headless, in the prefix $WINEPREFIX (by default
# one of this user's own for the project). The first run makes the prefix, once, whatever runs beside
# it, and sets it up for this project: windows without a display (wine's null graphics driver: JUCE's
# message loop has a hidden window), and HID devices read through hidraw (wine's SDL bus off, or its
# udev bus is never started). Wine's own messages are off.
#
# Usage: tools/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#        tools/wine-run.sh --prefix   (makes the prefix if need be, and prints where it is)
set -eu
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/qtx-wine}"
export WINEDEBUG=-all
# A console program needs no display, and wine must not open a window on one.
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine-run: $wine is missing (the package wine64)" >&2; exit 2; }

settings=$WINEPREFIX/qtx-settings-1
if [ ! -f "$settings" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '
        [ -f "$2" ] && exit 0
        [ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot --init
        "$1" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f &&
        "$1" reg add "HKLM\\System\\CurrentControlSet\\Services\\winebus" /v "Enable SDL" /t REG_DWORD /d 0 /f &&
        /usr/lib/wine/wineserver -w && touch "$2"' _ "$wine" "$settings" \
        >/dev/null 2>&1 || { echo "wine-run: wine could not make its prefix $WINEPREFIX" >&2; exit 2; }
fi
[ "${1:-}" != "--prefix" ] || { echo "$WINEPREFIX"; exit 0; }
exec "$wine" "$@"
