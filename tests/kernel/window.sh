#!/bin/sh
# The real program's window on the real kernel, its controller a USB gadget that the kernel enumerates
# and udev announces: the not-connected screen; the controller plugged in and the ready screen on
# udev's event; Start, the progress and the completion screen, the program having read firmware 1.00
# from the kernel's device; then the controller unplugged and plugged in again: the completion screen
# stays, as a final screen does, while the program lets go of the old node and takes the new one.
# Called as: window.sh PROGRAM RESOURCES SCREENSHOTS DEMO, on an X display, as root in the bed's guest.
. "$(dirname "$0")/../window/common.sh"

# How many hidraw nodes the program holds open.
hidraw_handles() { ls -l "/proc/$program_pid/fd" 2>/dev/null | grep -c ' -> /dev/hidraw' || true; }
holds_a_node() { [ "$(hidraw_handles)" -ge 1 ]; }
holds_no_node() { [ "$(hidraw_handles)" -eq 0 ]; }
complete_screen() { [ "$(pixel 50 60)" = "$background" ] && [ "$(pixel 376 80)" = "$background" ]; }

LANGUAGE=en "$demo" --gadget --unplugged "$program" > "$workdir/gadget.out" 2>&1 & pid=$!
pids=$pid
window=$(window_named "$(title_of english)") || fail "no window: $(cat "$workdir/gadget.out")"
wait_until_drawn || fail "the window is not drawn"
program_pid=$(xdotool getwindowpid "$window") || fail "the window names no process"

xdotool mousemove --window "$window" 330 120 click 1        # OK on the language screen
wait_for_pixel_other_than 50 60 "$patience" "$background" || fail "no not-connected screen (no warning icon)"
import -window "$window" "$shots/kernel-not-connected.png"

kill -USR1 "$pid"                                            # plugged in
wait_for_pixel 50 60 "$patience" "$background" || fail "no ready screen after the controller was plugged in"
import -window "$window" "$shots/kernel-ready.png"

xdotool mousemove --window "$window" 330 120 click 1        # Start
wait_for_pixel 376 80 "$patience" "8,8,8" || fail "no progress bar after Start"
wait_for_pixel 376 80 "$((patience * 2))" "$background" || fail "the update did not end"
complete_screen || fail "the update ended on the failure screen: $(cat "$workdir/gadget.out")"
import -window "$window" "$shots/kernel-complete.png"

kill -USR2 "$pid"                                            # unplugged
wait_until "$patience" holds_no_node || fail "the program kept the node of the unplugged controller"
complete_screen || fail "the completion screen did not stay after the unplug"
kill -USR1 "$pid"                                            # plugged in again
wait_until "$patience" holds_a_node || fail "the program did not take the controller plugged in again"
complete_screen || fail "the completion screen did not stay after the plug"
import -window "$window" "$shots/kernel-complete-after-replug.png"

xdotool mousemove --window "$window" 330 120 click 1        # OK quits
wait_for_exit "$pid" || fail "the program did not quit after OK"
pids=""
[ "$status" = 0 ] || fail "exit status $status: $(cat "$workdir/gadget.out")"
grep -q "update started: controller firmware 1.00, file firmware 1.02" "$workdir/gadget.out" \
    || fail "the program did not read firmware 1.00: $(cat "$workdir/gadget.out")"
grep -q "^controller received: F0, F1 1, F3 1 x388, F1 2, F3 2 x194, F1 3, F3 3 x49, F2" "$workdir/gadget.out" \
    || fail "the controller did not receive the whole update: $(cat "$workdir/gadget.out")"
grep -q "^controller firmware: exactly the update file's" "$workdir/gadget.out" || fail "the firmware differs: $(cat "$workdir/gadget.out")"
echo "window on the real kernel: not connected, ready on udev's event, complete; the final screen stayed through an unplug and a plug"
