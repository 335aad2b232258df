#!/bin/sh
# Started where no X display answers, the window program says why on stderr and exits with status
# 1: no crash, no hang. $1 is the program. The displays named have no server: a display number
# none takes, and a socket that cannot exist. (Without DISPLAY, JUCE tries display :0, which may be
# a test display here.)
set -eu
program=$1
for display in :9999 /nonexistent/qtx-headless:0; do
    status=0
    said=$(env -u WAYLAND_DISPLAY DISPLAY="$display" timeout 60 "$program" 2>&1 >/dev/null) || status=$?
    [ "$status" = 1 ] || { echo "FAIL: DISPLAY $display: exit status $status: $said" >&2; exit 1; }
    echo "$said" | grep -q "no X display to show the window on" || { echo "FAIL: DISPLAY $display: not told why: $said" >&2; exit 1; }
done
echo "without an X display: told why, exit status 1"
