#!/bin/sh
# The window program built for Windows, under wine on the real kernel: its controller a USB gadget
# that the kernel enumerates and wine's HID bus reads through the hidraw node. First the
# not-connected screen; the controller plugged in and the ready screen; Start, the progress and the
# completion screen, the controller having received exactly the update file. Then a second update:
# neither the window manager's close nor a log-off in the data phase changes anything, and an unplug
# there ends it on the failure screen, where a shut-down is allowed and quits the program.
# Called as: windows_window.sh PROGRAM.EXE RESOURCES SCREENSHOTS DEMO PROBE.EXE, on an X display with
# a window manager, as root in the bed's guest, with WINEPREFIX a prefix for windows
# (tools/wine-run.sh --window --prefix). PROBE.EXE is testing/windows/EndSessionProbe.cpp's.
. "$(dirname "$0")/../window/common.sh"
probe=$5
exe=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
wine_run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run.sh

# The demo runs its program in a folder of its own, beside the update file it made: there the shell
# it runs puts a copy of the .exe, which looks for the update file beside itself, and starts it.
start_windows_demo() {
    run=$1; shift
    LANGUAGE=en LANG=en_US.UTF-8 "$demo" --gadget "$@" /bin/sh -c 'cp "$1" . && exec "$2" --window "./$(basename "$1")"' sh "$exe" "$wine_run" \
        > "$workdir/$run.out" 2>&1 & pid=$!
    pids=$pid
    await_window "$run" "$workdir/$run.out"
}

# The window's answer when asked as Windows asks before a log-off or a shut-down ($1: logoff or
# shutdown), and the probe's exit status, which must agree: "refused 1" or "allowed 0". What the probe
# printed is in $workdir/$1.out. Wine 8 only stubs ShutdownBlockReasonCreate and has no
# ShutdownBlockReasonQuery: the block reason is printed there, not checked.
end_session_answer() {
    asked=0
    "$wine_run" --window "$probe" "$1" "$(title_of english)" > "$workdir/$1.out" 2>&1 || asked=$?
    sed -n "s/^end session ([a-z-]*): \([a-z]*\);.*/\1 $asked/p" "$workdir/$1.out"
}

# 1. A whole update, the controller plugged in while the window waits for it.
start_windows_demo update --unplugged
click 330 120                                                # OK on the language screen
wait_for_pixel_other_than 50 60 "$patience" "$background" || fail "no not-connected screen (no warning icon): the window shows $(screen_shown)"
import -window "$window" "$shots/windows-kernel-not-connected.png"

kill -USR1 "$pid"                                            # plugged in
wait_until "$patience" ready_screen || fail "no ready screen after the controller was plugged in: the window shows $(screen_shown); $(cat "$workdir/update.out")"
import -window "$window" "$shots/windows-kernel-ready.png"

click 330 120                                                # Start
wait_for_pixel 376 80 "$patience" "8,8,8" || fail "no progress bar after Start"
wait_for_pixel 376 80 "$((patience * 3))" "$background" || fail "the update did not end: $(cat "$workdir/update.out")"
import -window "$window" "$shots/windows-kernel-complete.png"
[ "$(pixel 50 60)" = "$background" ] || fail "the update ended on the failure screen: $(cat "$workdir/update.out")"

click 330 120                                                # OK quits
wait_for_exit "$pid" || fail "the program did not quit after OK"
pids=""
[ "$status" = 0 ] || fail "exit status $status: $(cat "$workdir/update.out")"
grep -q "^controller received: F0, F1 1, F3 1 x388, F1 2, F3 2 x194, F1 3, F3 3 x49, F2" "$workdir/update.out" \
    || fail "the controller did not receive the whole update: $(cat "$workdir/update.out")"
grep -q "^controller firmware: exactly the update file's" "$workdir/update.out" || fail "the firmware differs: $(cat "$workdir/update.out")"

# 2. The close and a log-off in the data phase are refused and told; the controller unplugged there
# ends the update on the failure screen, and a shut-down asked there quits the program.
start_windows_demo unplug --hold 100
click 330 120                                                # OK
wait_until "$patience" ready_screen || fail "unplug: no ready screen: the window shows $(screen_shown); $(cat "$workdir/unplug.out")"
click 330 120                                                # Start
wait_until "$((patience * 3))" run_said unplug "holds its answer to data chunk" || fail "unplug: no data phase: $(cat "$workdir/unplug.out")"
wait_for_pixel 376 80 "$patience" "8,8,8" || fail "unplug: no progress bar in the data phase"
wmctrl -i -c "$window"
wait_until "$patience" run_said unplug "close ignored: the update goes on to its end" || fail "the close is not told: $(cat "$workdir/unplug.out")"
xwininfo -id "$window" >/dev/null 2>&1 || fail "the close ended the window during the update"
[ "$(end_session_answer logoff)" = "refused 1" ] || fail "a log-off in the data phase was not refused: $(cat "$workdir/logoff.out")"
wait_until "$patience" run_said unplug "quit refused: the update goes on to its end" || fail "the refused log-off is not told: $(cat "$workdir/unplug.out")"
xwininfo -id "$window" >/dev/null 2>&1 || fail "the refused log-off ended the window during the update"
kill -USR2 "$pid"                                            # unplugged in the data phase
wait_for_pixel 376 80 "$patience" "$background" || fail "unplug: the update did not end after the unplug"
wait_for_pixel_other_than 50 60 "$patience" "$background" || fail "unplug: the update did not end on the failure screen"
import -window "$window" "$shots/windows-kernel-failed.png"
# The update has ended: nothing holds the session off any more.
[ "$(end_session_answer shutdown)" = "allowed 0" ] || fail "a shut-down on the failure screen was not allowed: $(cat "$workdir/shutdown.out")"
wait_for_exit "$pid" || fail "unplug: the program did not quit on the allowed shut-down"
pids=""
[ "$status" = 0 ] || fail "unplug: exit status $status after the allowed shut-down: $(cat "$workdir/unplug.out")"
echo "the Windows window under wine on the real kernel: not connected, ready on the plug, complete with the whole file; the close and a log-off in the data phase refused, an unplug there ended on the failure screen, where a shut-down was allowed and quit"
