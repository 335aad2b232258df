#!/bin/sh
# An update under a real window manager, against the simulated controller, interrupted in its data
# phase three times: the window manager's close (its title bar's, and Alt+F4) is not heeded, nor is
# a hang-up (the terminal that started the program closed), and the controller gets the whole file;
# after the closes the keys still work on the final screen; a quit (SIGTERM, as from the session or
# a kill) is heeded at once, and the controller is told to finish and nothing more.
. "$(dirname "$0")/common.sh"

# Starts the program under the demo ($1 names the run), presses OK and Start, and waits for the
# data phase, where the controller holds its answer to a chunk until release_controller; sets pid
# (the demo's) and window.
start_update() {
    start_demo "$1" --hold 100
    click 330 120  # OK
    wait_until "$patience" ready_screen || fail "$1: no ready screen after OK: the window shows $(screen_shown); $(cat "$workdir/$1.out")"
    click 330 120  # Start
    wait_until "$patience" run_said "$1" "holds its answer to data chunk" || fail "$1: no data phase: $(cat "$workdir/$1.out")"
    # The bar's right end stays dark (its background) until the update is nearly done; its left end
    # has filled with the data written so far.
    wait_for_pixel 376 80 "$patience" "8,8,8" || fail "$1: no progress bar in the data phase"
    wait_for_pixel_other_than 24 80 "$patience" "8,8,8" || fail "$1: the bar shows no data written"
}

release_controller() { kill -USR1 "$pid"; }

# Waits for the update of run $1 to end on the completion screen, quits with OK (a click, or with $2
# "key" the Return key) and checks that the controller received the whole file.
expect_whole_update() {
    wait_for_pixel 376 80 "$patience" "$background" || fail "$1: the update did not end"
    import -window "$window" "$shots/update-after-$1.png"
    [ "$(pixel 50 60)" = "$background" ] || fail "$1: the update failed: $(cat "$workdir/$1.out")"
    if [ "${2:-}" = key ]; then
        activate "$window"
        xdotool key Return
        wait_for_exit "$pid" || fail "$1: Return on the final screen did not press OK"
    else
        click 330 120
        wait_for_exit "$pid" || fail "$1: the program did not quit after OK"
    fi
    [ "$status" = 0 ] || fail "$1: exit status $status: $(cat "$workdir/$1.out")"
    grep -q "^controller received: F0, F1 1, F3 1 x388, F1 2, F3 2 x194, F1 3, F3 3 x49, F2" "$workdir/$1.out" \
        || fail "$1: the controller did not receive the whole update: $(cat "$workdir/$1.out")"
    grep -q "^controller firmware: exactly the update file's" "$workdir/$1.out" || fail "$1: the firmware differs: $(cat "$workdir/$1.out")"
}

# Whether the program has told of $1 closes it ignored in run $2.
closes_told() { [ "$(grep -c "close ignored: the update goes on to its end" "$workdir/$2.out")" -ge "$1" ]; }

# The window manager's name, as it gives it on its own check window.
window_manager() {
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK | awk '{ print $NF }')
    xprop -id "$check" _NET_WM_NAME | sed -n 's/.* = "\(.*\)"$/\1/p'
}

# 1. The window manager's close during the data phase, from the title bar and from the keyboard:
# the update goes on to its end. Openbox and KWin take Alt+F4 for themselves and keep the keyboard
# until the keys are let go, so the window never sees Alt go up; its keys must still work. Keys
# typed into a Wayland session's XWayland never reach the compositor's shortcuts, and mutter alone
# binds no keys: there Alt+F4 reaches the window as keys.
start_update close
wmctrl -i -c "$window"
wait_until "$patience" closes_told 1 close || fail "the close is not told: $(cat "$workdir/close.out")"
# KWin grabs its keys through a service it starts on the session bus, which a busy machine may bring
# up after the window: until then Alt+F4 reaches the window as keys. It is pressed again every few
# seconds until told.
pressed_at=0
alt_f4_told() {
    closes_told 2 close && return
    if [ $(( $(date +%s) - pressed_at )) -ge 3 ]; then
        activate "$window"
        xdotool key alt+F4
        pressed_at=$(date +%s)
    fi
    return 1
}
if [ "$(window_manager)" = Openbox ] || { [ "$(window_manager)" = KWin ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
    wait_until "$patience" alt_f4_told || fail "Alt+F4 is not told as a close: $(cat "$workdir/close.out")"
else
    activate "$window"
    xdotool key alt+F4
fi
release_controller
expect_whole_update close key

# 2. A hang-up during the data phase: the update goes on to its end, and stderr says why.
start_update hangup
kill -HUP "$(xdotool getwindowpid "$window")" || fail "the window names no process"
wait_until "$patience" run_said hangup "hang-up ignored: the update goes on to its end" || fail "the hang-up is not told: $(cat "$workdir/hangup.out")"
release_controller
expect_whole_update hangup

# 3. SIGTERM during the data phase: the program is gone at once, after one finish.
start_update quit
program_pid=$(xdotool getwindowpid "$window") || fail "the window names no process"
asked=$(date +%s%N)
kill -TERM "$program_pid"
release_controller
wait_until "$patience" has_ended "$program_pid" || fail "the program still runs long after SIGTERM"
gone_ms=$(( ($(date +%s%N) - asked) / 1000000 ))
wait_for_exit "$pid" || fail "the demo did not end"
grep -q "^controller received: F0, F1 1, .*F3 [123] x[0-9]*, F2$" "$workdir/quit.out" \
    || fail "after the quit the controller got more than one finish: $(cat "$workdir/quit.out")"
grep -q "update failure: data, section [123], chunk [0-9]* of [0-9]*: quit requested" "$workdir/quit.out" \
    || fail "the quit is not told on stderr: $(cat "$workdir/quit.out")"
echo "closes ($(grep -c "close ignored" "$workdir/close.out") told under $(window_manager)) and hang-up ignored, the update complete, Return pressing OK after the closes; SIGTERM in the data phase: gone after $gone_ms ms"
