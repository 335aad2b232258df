#!/bin/sh
# The real program updates a controller that umockdev emulates and a simulator drives, through the
# whole path a user takes: OK on the language screen, the ready screen with both versions, Start,
# the progress bar, the completion screen and OK to quit.
. "$(dirname "$0")/common.sh"

start_demo demo

click 330 120  # OK
# The ready screen, once the controller has been set up.
wait_until "$patience" ready_screen || fail "no ready screen after OK: the window shows $(screen_shown); $(cat "$workdir/demo.out")"
import -window "$window" "$shots/update-ready.png"

click 330 120  # Start
# The bar's right end stays dark (its background) until the update is nearly done.
wait_for_pixel 376 80 "$patience" "8,8,8" || fail "no progress bar after Start"
import -window "$window" "$shots/update-progress.png"

# The completion screen: no bar, no warning icon, one OK button.
wait_for_pixel 376 80 "$patience" "$background" || fail "the update did not end"
import -window "$window" "$shots/update-complete.png"
[ "$(pixel 50 60)" = "$background" ] || fail "the update ended on the failure screen"

click 330 120  # OK quits
wait_for_exit "$pid" || fail "the program did not quit after OK"
pids=""
[ "$status" = 0 ] || fail "exit status $status: $(cat "$workdir/demo.out")"
echo "complete; screens in $shots"
