#!/bin/sh
# Runs a command on a private headless X display with a window manager (windows are raised and
# focused as on a desktop), then stops the display.
set -eu
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"${TMPDIR:-/tmp}/qtx-display.$$" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "${TMPDIR:-/tmp}/qtx-display.$$" ] && break; sleep 0.1; done
DISPLAY=":$(cat "${TMPDIR:-/tmp}/qtx-display.$$")"
rm -f "${TMPDIR:-/tmp}/qtx-display.$$"
export DISPLAY
openbox >/dev/null 2>&1 &
wm=$!
# The window manager is ready once it names itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
status=0
"$@" || status=$?
kill "$wm" "$xvfb" 2>/dev/null || true
wait 2>/dev/null || true
exit $status
