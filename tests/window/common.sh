# shellcheck shell=sh
# Helpers for the tests that run the real program in real windows on the X display of $DISPLAY.
# Every test is called as: TEST PROGRAM RESOURCES [SCREENSHOTS [DEMO]].
set -eu
program=$1
resources=$2
shots=${3:-}
demo=${4:-}

# A failure keeps a picture of what the window showed then, beside the screenshots. ImageMagick's
# import, asked for a window that has gone, says so and then waits for ever: the window is looked
# for first.
keep_failure_picture() {
    [ -n "$shots" ] && [ -n "${window:-}" ] || return 0
    xwininfo -id "$window" >/dev/null 2>&1 || return 0
    picture="$shots/FAILED-$(basename "$0" .sh).png"
    ! import -window "$window" "$picture" 2>/dev/null || echo "(the window at the failure: $picture)" >&2
}
fail() { keep_failure_picture; told_failure=1; echo "FAIL: $*" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || fail "needs an X display with a window manager (the test command starts one)"
xdpyinfo >/dev/null 2>&1 || fail "cannot reach the X display $DISPLAY"

# Each test has its own runtime folder, so that a program the user is running stays out of it.
workdir=$(mktemp -d)
chmod 700 "$workdir"
export XDG_RUNTIME_DIR="$workdir"
pids=""
cleanup() {
    outcome=$?
    # A step that fails under `set -e` ends the test without a word: say so at least.
    [ "$outcome" = 0 ] || [ -n "${told_failure:-}" ] || echo "FAIL: a step failed with status $outcome and said nothing" >&2
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    # And whatever else a failure left running, which `wait` would wait for for ever: a bus that the
    # run's pids did not name yet, and the program under a demo, which ignores SIGTERM and ends when
    # its program does.
    for child in $(pgrep -P $$); do pkill -TERM -P "$child" 2>/dev/null || true; done
    pkill -TERM -P $$ 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT
[ -z "$shots" ] || mkdir -p "$shots"

# The window title of a language: slot 3 of its string table (line 8 of the file).
title_of() { sed -n 8p "$resources/$1.txt" | tr -d '\r' | sed 's/^"\(.*\)"$/\1/'; }

. "$(dirname "$0")/../../tools/wait-until.sh"

# How long a test waits for anything the program, the X server or a peer is to do: a bound for a
# machine that is busy with other work, not a guess of the usual time. A test goes on the moment
# the sign it waits for comes.
patience=120

# Prints the id of a visible window named exactly $1, if there is one.
visible_window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 | grep .; }

# Prints the id of a window the program ($pid) shows beside its main window ($window), if there is one.
second_window() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$window" | head -1 | grep .; }

# Whether window $1 is the active one.
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Asks the window manager to activate window $1, and asks again until it has: a window manager
# passes over a request for a window it does not manage yet.
activated() { xdotool windowactivate "$1" 2>/dev/null; is_active "$1"; }
activate() { wait_until "$patience" activated "$1" || fail "the window manager did not activate window $1"; }

# Waits for a visible window named exactly $1 and prints its id.
window_named() { wait_until "$patience" visible_window_named "$1"; }

# The colour of one pixel of the window $window, as "r,g,b".
pixel() {
    import -window "$window" "$workdir/now.png"
    convert "$workdir/now.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)],%[fx:int(255*p{'"$1,$2"'}.g)],%[fx:int(255*p{'"$1,$2"'}.b)]' info:
}

pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
pixel_is_not() { [ "$(pixel "$1" "$2")" != "$3" ]; }

# Clicks the left button at ($1, $2) in the window $window. Under mutter's Wayland session, whose
# tool for it tools/with-mutter.sh names in QTX_MUTTER_POINTER, mutter's own pointer clicks, as a
# user's mouse does: xdotool moves XWayland's pointer alone, and mutter puts that back where its own
# pointer is whenever a window appears under it.
click() {
    if [ -n "${QTX_MUTTER_POINTER:-}" ]; then
        "$QTX_MUTTER_POINTER" click "$window" "$1" "$2" "$patience"
    else
        xdotool mousemove --window "$window" "$1" "$2" click 1
    fi
}

# Waits up to $3 seconds for pixel ($1, $2) of the window $window to read $4.
wait_for_pixel() { wait_until "$3" pixel_is "$1" "$2" "$4"; }

# Waits up to $3 seconds for pixel ($1, $2) of the window $window to read anything but $4.
wait_for_pixel_other_than() { wait_until "$3" pixel_is_not "$1" "$2" "$4"; }

# The window's background colour.
background="234,234,234"

# Whether the window shows the ready screen: no language box where the bar will be, and no warning
# icon (the not-connected screen's, shown while a controller is still being set up).
ready_screen() { pixel_is 200 80 "$background" && pixel_is 50 60 "$background"; }

# Which screen the window $window shows, for a failure's message: the language screen (a click on
# OK was not taken), the not-connected screen (the program has no controller), or another.
screen_shown() {
    if pixel_is_not 200 80 "$background"; then echo "the language screen"
    elif pixel_is_not 50 60 "$background"; then echo "a screen with the warning icon (no controller, or a failure)"
    else echo "a screen with neither the language box nor the warning icon"; fi
}

# Waits for the window $window to be drawn: the background colour in its corner.
wait_until_drawn() { wait_for_pixel 5 5 "$patience" "$background"; }

# Waits for the program's window, in English and drawn, and sets window; $1 names the run, $2 is a
# file with what it printed.
await_window() {
    window=$(window_named "$(title_of english)") || fail "$1: no window${2:+: $(cat "$2")}"
    wait_until_drawn || fail "$1: the window is not drawn${2:+: $(cat "$2")}"
}

# Whether the window $window is centred on the screen, as the program asks from its first start
# whatever the window manager's own placement and frame: its client area's middle within a pixel or
# two of the screen's (the window managers round the half of an odd frame or screen).
is_centred() {
    geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                            /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
    screen=$(xwininfo -root | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
    echo "$geometry $screen" | awk '{
        off_x = 2 * $1 + $3 - $5; off_y = 2 * $2 + $4 - $6
        exit !(off_x * off_x <= 16 && off_y * off_y <= 16) }'
}
expect_centred() {
    wait_until "$patience" is_centred || fail "$1: the window is not centred: at $geometry (x y width height) on a $screen screen"
}

# Starts the program in English and waits for its window; sets pid and window. $1 names the run.
start_program() {
    LANGUAGE=en "$program" & pid=$!
    pids="$pid"
    await_window "$1"
}

# Starts the real program ($program) under the demo ($demo), which gives it a simulated controller
# and an update file, with the demo's output in $workdir/$1.out; sets pid (the demo's) and window.
# Arguments after the run's name go to the demo.
start_demo() {
    run=$1; shift
    LANGUAGE=en "$(dirname "$0")/../hid/run-under-umockdev.sh" "$demo" "$@" "$program" > "$workdir/$run.out" 2>&1 & pid=$!
    pids="$pid"
    await_window "$run" "$workdir/$run.out"
}

# Whether the output of the demo's run $1 (the program's stderr among it) has a line with $2.
run_said() { grep -q "$2" "$workdir/$1.out"; }

# Whether process $1 has ended: it is gone, or a zombie until its parent waits for it (which kill -0
# cannot tell from a running process; ps can).
has_ended() {
    state=$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)
    [ -z "$state" ] || [ "$state" = Z ]
}

# Waits for process $1, a child of this shell, to end and sets status to its exit status.
wait_for_exit() {
    wait_until "$patience" has_ended "$1" || return 1
    status=0
    wait "$1" || status=$?
}
