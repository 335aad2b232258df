#!/bin/sh
# A second start of the program leaves one window and brings the first one to the front, and says
# so, naming the display of the first, also when that is another X display of the same user.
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

# Starts the program again with its stderr in $workdir/$1.err and expects it to end at once with
# status 0, saying that the running instance's window came to the front on display $2.
expect_brought_forward() {
    LANGUAGE=en "$program" 2> "$workdir/$1.err" & second=$!
    wait_for_exit "$second" || fail "$1: the second instance keeps running"
    [ "$status" = 0 ] || fail "$1: the second instance ended with status $status: $(cat "$workdir/$1.err")"
    grep -qxF "QTXUpdateProgram: already running: its window was brought to the front on display $2" "$workdir/$1.err" \
        || fail "$1: the second instance does not tell where the running one came forward: $(cat "$workdir/$1.err")"
}

expect_brought_forward "same display" "$DISPLAY"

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

# The first instance on another X display of the same user (a desktop session beside this one): a
# start here brings its window to the front there and says where.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$workdir/other-display" 2> /dev/null & other_server=$!
pids="$other_server"
display_named() { grep -q . "$workdir/other-display"; }
wait_until "$patience" display_named || fail "the other X display did not start"
other_display=":$(cat "$workdir/other-display")"
DISPLAY=$other_display LANGUAGE=en "$program" & first=$!
pids="$other_server $first"
window_there() { DISPLAY=$other_display xdotool search --onlyvisible --name "^$(title_of english)\$" 2>/dev/null | grep -q .; }
wait_until "$patience" window_there || fail "the first instance shows no window on $other_display"
expect_brought_forward "other display" "$other_display"
kill -0 "$first" || fail "the first instance on $other_display ended"
kill "$first"
wait_for_exit "$first" || fail "the first instance on $other_display does not end on SIGTERM"
kill "$other_server"

# The lock held by a process that does not answer (one that inherited it from an instance and hangs),
# with or without the instance's socket, which takes the message and never answers: the program runs
# on its own, and says why.
lock="$XDG_RUNTIME_DIR/QTXUpdateProgram.lock"
socket="$XDG_RUNTIME_DIR/QTXUpdateProgram.socket"
is_held() { ! flock -n "$lock" true; }
listens() { [ "$holder_kind" = lock ] || [ -S "$socket" ]; }
for holder_kind in lock socket; do
    python3 -c '
import fcntl, socket, sys, time
held = open(sys.argv[1], "a")
fcntl.flock(held, fcntl.LOCK_EX)
if sys.argv[3] == "socket":
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(sys.argv[2])
    listener.listen(8)
time.sleep(3600)' "$lock" "$socket" "$holder_kind" > /dev/null 2>&1 & holder=$!
    pids="$holder"
    { wait_until "$patience" is_held && wait_until "$patience" listens; } || fail "$holder_kind: the silent holder did not start"
    LANGUAGE=en "$program" 2> "$workdir/beside-$holder_kind.err" & pid=$!
    pids="$holder $pid"
    window=$(window_named "$(title_of english)") || fail "$holder_kind: beside a silent holder the program shows no window: $(cat "$workdir/beside-$holder_kind.err")"
    grep -q "the running instance does not answer: this one runs on its own" "$workdir/beside-$holder_kind.err" \
        || fail "$holder_kind: the program does not tell why it runs on its own: $(cat "$workdir/beside-$holder_kind.err")"
    kill "$pid" "$holder"
    wait_for_exit "$pid" || fail "$holder_kind: the program does not end on SIGTERM"
    rm -f "$socket"
done
pids=""
echo "one window of fixed size, first brought to the front and told where (also from $other_display), Cancel quits; runs on its own beside a silent lock and a silent socket"
