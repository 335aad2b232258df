#!/bin/sh
# An update under a real window manager, against the simulated controller, interrupted in its data
# phase twice: the title-bar close is not heeded, and the controller gets the whole file; a quit
# (SIGTERM, as from the session or a kill) is heeded at once, and the controller is told to finish
# and nothing more.
. "$(dirname "$0")/common.sh"

# Starts the program under the demo ($1 names the run), presses OK and Start, and waits for the
# data phase; sets pid (the demo's) and window.
start_update() {
    start_demo "$1"
    xdotool mousemove --window "$window" 330 120 click 1        # OK
    wait_for_pixel 200 80 10 "$background" || fail "$1: no ready screen after OK"
    xdotool mousemove --window "$window" 330 120 click 1        # Start
    # The bar's right end stays dark (its background) until the update is nearly done; its left end
    # fills once the controller reports its first percent of data written.
    wait_for_pixel 376 80 10 "8,8,8" || fail "$1: no progress bar after Start"
    wait_for_pixel_other_than 24 80 20 "8,8,8" || fail "$1: no data written"
}

# 1. The window manager's close during the data phase: the update goes on to its end.
start_update close
wmctrl -i -c "$window"
wait_for_pixel 376 80 60 "$background" || fail "the update did not end after the close"
import -window "$window" "$shots/update-after-close.png"
[ "$(pixel 50 60)" = "$background" ] || fail "the update failed after the close: $(cat "$workdir/close.out")"
xdotool mousemove --window "$window" 330 120 click 1        # OK quits
wait_for_exit "$pid" || fail "the program did not quit after OK"
[ "$status" = 0 ] || fail "exit status $status after the close: $(cat "$workdir/close.out")"
grep -q "^controller received: F0, F1 1, F3 1 x388, F1 2, F3 2 x194, F1 3, F3 3 x49, F2" "$workdir/close.out" \
    || fail "the controller did not receive the whole update: $(cat "$workdir/close.out")"
grep -q "^firmware: exactly the update file's" "$workdir/close.out" || fail "the firmware differs: $(cat "$workdir/close.out")"

# 2. SIGTERM during the data phase: the program is gone at once, after one finish.
start_update quit
program_pid=$(xdotool getwindowpid "$window") || fail "the window names no process"
asked=$(date +%s%N)
kill -TERM "$program_pid"
wait_until 5 has_ended "$program_pid" || fail "the program still runs 5 s after SIGTERM"
gone_ms=$(( ($(date +%s%N) - asked) / 1000000 ))
wait_for_exit "$pid" || fail "the demo did not end"
grep -q "^controller received: F0, F1 1, .*F3 [123] x[0-9]*, F2$" "$workdir/quit.out" \
    || fail "after the quit the controller got more than one finish: $(cat "$workdir/quit.out")"
grep -q "update failure: data, section [123], chunk [0-9]* of [0-9]*: quit requested" "$workdir/quit.out" \
    || fail "the quit is not told on stderr: $(cat "$workdir/quit.out")"
echo "close ignored and the update complete; SIGTERM in the data phase: gone after $gone_ms ms"
