#!/bin/sh
# Runs a 64-bit Windows console program under wine, headless, in the prefix $WINEPREFIX (by default
# one of this user's own for the project). The first run makes the prefix, once, whatever runs beside
# it. Wine's own messages are off.
#
# Usage: tools/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -eu
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/qtx-wine}"
export WINEDEBUG=-all
# A console program needs no display, and wine must not open a window on one.
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine-run: $wine is missing (the package wine64)" >&2; exit 2; }

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$1" wineboot --init && /usr/lib/wine/wineserver -w; }' _ "$wine" \
        >/dev/null 2>&1 || { echo "wine-run: wine could not make its prefix $WINEPREFIX" >&2; exit 2; }
fi
exec "$wine" "$@"
