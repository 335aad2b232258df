#!/bin/sh
# Runs a 64-bit Windows console program under wine, headless, in the prefix $WINEPREFIX (by default
# one of this user's own for the project). The first run makes the prefix, once, whatever runs beside
# it, and sets it up for this project: windows without a display (wine's null graphics driver: JUCE's
# message loop has a hidden window; and no 3D renderer, which the null driver has no OpenGL for: a
# JUCE window asks DXGI for the screens, and takes a failure for none), and HID devices read through hidraw (wine's SDL bus off, or its
# udev bus is never started). Wine's own messages are off.
#
# With --window, a window program runs on the X display of $DISPLAY instead, in a prefix of its own
# (by default beside the first) whose graphics driver is wine's X11 one: the driver is the prefix's.
#
# Usage: tools/wine-run.sh [--window] PROGRAM.exe [ARGUMENTS...]
#        tools/wine-run.sh [--window] --prefix   (makes the prefix if need be, and prints where it is)
set -eu
export WINEDEBUG=-all
# A program that crashes ends, rather than wait in wine's debugger (on a display, in its dialog);
# no .NET or HTML engine is asked for.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
graphics=null
renderer=no3d
if [ "${1:-}" = "--window" ]; then
    shift
    graphics=x11
    renderer=""
    export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/qtx-wine-window}"
else
    export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/qtx-wine}"
    # A console program needs no display, and wine must not open a window on one.
    unset DISPLAY WAYLAND_DISPLAY
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine-run: $wine is missing (the package wine64)" >&2; exit 2; }

settings=$WINEPREFIX/qtx-settings-2
if [ ! -f "$settings" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '
        [ -f "$2" ] && exit 0
        [ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot --init
        "$1" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d "$3" /f &&
        { [ -z "$4" ] || "$1" reg add "HKCU\\Software\\Wine\\Direct3D" /v renderer /d "$4" /f; } &&
        "$1" reg add "HKLM\\System\\CurrentControlSet\\Services\\winebus" /v "Enable SDL" /t REG_DWORD /d 0 /f &&
        /usr/lib/wine/wineserver -w && touch "$2"' _ "$wine" "$settings" "$graphics" "$renderer" \
        >/dev/null 2>&1 || { echo "wine-run: wine could not make its prefix $WINEPREFIX" >&2; exit 2; }
fi
[ "${1:-}" != "--prefix" ] || { echo "$WINEPREFIX"; exit 0; }
exec "$wine" "$@"
