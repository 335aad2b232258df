#!/bin/sh
# tools/with-display.sh ends what it started however it is stopped: a SIGTERM, a Ctrl+C's SIGINT or
# a hang-up midway ends the command, the X server and the window manager, and removes its files.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wait-until.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Each process that $1 started, and theirs.
descendants() {
    for child in $(pgrep -P "$1" || true); do
        echo "$child"
        descendants "$child"
    done
}
# Whether none of $started runs: each has ended (the wrapper, this script's child, may be left
# to be reaped).
all_gone() {
    for process in $started; do
        state=$(ps -o stat= -p "$process" || true)
        [ -z "$state" ] || [ "${state#Z}" != "$state" ] || return 1
    done
}

for signal in TERM INT HUP; do
    rm -f "$work/display" "$work/held"
    # The command, once its display is up, blocks on a pipe that nobody writes: it runs until it
    # is ended. A shell runs a background command with Ctrl+C's signal ignored, as the wrapper's
    # is not when it runs in a terminal.
    mkfifo "$work/held"
    env --default-signal=INT TMPDIR="$work" "$root/tools/with-display.sh" \
        sh -c 'echo "$DISPLAY" > "$1/display.new" && mv "$1/display.new" "$1/display" && exec cat "$1/held"' sh "$work" &
    wrapper=$!
    has_display() { [ -s "$work/display" ]; }
    wait_until 300 has_display || fail "$signal: the command did not start"
    started="$wrapper $(descendants "$wrapper")"
    [ "$(echo "$started" | wc -w)" -ge 4 ] || fail "$signal: the wrapper, its server, window manager and command are not all there: $started"
    kill -s "$signal" "$wrapper"
    wait_until 60 all_gone || fail "$signal: still running: $(ps -o pid=,stat=,args= -p "$(echo $started | tr ' ' ,)")"
    wait "$wrapper" || true
    left=$(find "$work" -name 'qtx-*')
    [ -z "$left" ] || fail "$signal: files left: $left"
done
echo "SIGTERM, SIGINT and SIGHUP end the command, the X server and the window manager"
