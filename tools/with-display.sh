#!/bin/sh
# Runs a command on a private headless X display with a window manager (windows are raised and
# focused as on a desktop), then stops the display.
set -eu
. "$(dirname "$0")/wait-until.sh"

# Xvfb writes its display number to the pipe once it takes connections.
pipe=$(mktemp -u "${TMPDIR:-/tmp}/qtx-display.XXXXXX")
mkfifo -m 600 "$pipe"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$pipe" 2>/dev/null &
xvfb=$!
# Bounds for a slow machine, not guesses of the usual time: under an emulated CPU on a busy host,
# Xvfb has been seen to take a minute. One that fails ends the wait at once (the pipe closes).
number=$(timeout 300 head -n 1 "$pipe" || true)
rm -f "$pipe"
[ -n "$number" ] || { kill "$xvfb" 2>/dev/null; echo "with-display: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$number"
export DISPLAY
openbox >/dev/null 2>&1 &
wm=$!
# The window manager is ready once it names itself on the root window.
# One that dies ends the wait at once.
names_itself() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
ready_or_gone() { names_itself || ! kill -0 "$wm" 2>/dev/null; }
if ! wait_until 300 ready_or_gone || ! names_itself; then
    kill "$wm" "$xvfb" 2>/dev/null
    echo "with-display: the window manager did not start" >&2
    exit 1
fi
status=0
"$@" || status=$?
kill "$wm" "$xvfb" 2>/dev/null || true
wait 2>/dev/null || true
exit $status
