#!/bin/sh
# A second start of the program leaves one window and brings the first one to the front.
. "$(dirname "$0")/common.sh"

LANGUAGE=en "$program" & first=$!
pids="$first"
window=$(window_named "$(title_of english)") || fail "the first instance shows no window"

# Another window takes the focus.
xmessage -name other "another window" & other=$!
pids="$pids $other"
other_shown() { xdotool search --onlyvisible --classname other 2>/dev/null | head -1 | grep .; }
other_window=$(wait_until "$patience" other_shown) || fail "the other window did not open"
activate "$other_window"

LANGUAGE=en "$program" & second=$!
wait_for_exit "$second" || fail "the second instance keeps running"
[ "$status" = 0 ] || fail "the second instance ended with status $status"

wait_until "$patience" is_active "$window" || fail "the first window did not come to the front"
# A search that meets a window the ended instance's connection is just taking down fails with
# BadWindow: look again until the server has settled.
shows_one_window() {
    windows=$(xdotool search --onlyvisible --name "^$(title_of english)\$" 2>/dev/null | wc -l)
    [ "$windows" = 1 ]
}
wait_until "$patience" shows_one_window || fail "$windows windows instead of one"
kill -0 "$first" || fail "the first instance ended"

# Cancel on the language screen quits.
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 400 ] && [ "$HEIGHT" = 150 ] || fail "window is ${WIDTH}x${HEIGHT}, not 400x150"
# The window manager keeps the size fixed when asked for another.
# A move asked for after the resize shows that the window manager has dealt with both.
xdotool windowsize "$window" 600 400
timeout "$patience" xdotool windowmove --sync "$window" $((X + 10)) $((Y + 10)) || fail "the window manager did not move the window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 400 ] && [ "$HEIGHT" = 150 ] || fail "window was resized to ${WIDTH}x${HEIGHT}"
click 220 120
wait_for_exit "$first" || fail "Cancel did not quit"
[ "$status" = 0 ] || fail "Cancel quit with status $status"
kill "$other"

# The lock held by a process that does not answer (one that inherited it from an instance and hangs):
# the program runs on its own, and says why.
lock="$XDG_RUNTIME_DIR/QTXUpdateProgram.lock"
python3 -c 'import fcntl, sys, time; f = open(sys.argv[1], "a"); fcntl.flock(f, fcntl.LOCK_EX); time.sleep(3600)' \
    "$lock" > /dev/null 2>&1 & holder=$!
pids="$holder"
is_held() { ! flock -n "$lock" true; }
wait_until "$patience" is_held || fail "the lock was not taken"
LANGUAGE=en "$program" 2> "$workdir/beside-holder.err" & pid=$!
pids="$holder $pid"
window=$(window_named "$(title_of english)") || fail "beside a silent holder of the lock the program shows no window: $(cat "$workdir/beside-holder.err")"
grep -q "the running instance does not answer: this one runs on its own" "$workdir/beside-holder.err" \
    || fail "the program does not tell why it runs on its own: $(cat "$workdir/beside-holder.err")"
echo "one window of fixed size, first brought to the front, Cancel quits; runs on its own beside a silent lock"
