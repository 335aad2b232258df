#!/bin/sh
# A screen reader's view of the real window, on a private session bus with its own accessibility
# bus (at-spi-bus-launcher), read and driven with pyatspi as Orca reads and drives it: each
# screen's tree, the buttons' and the language items' actions, Tab and the focus, the progress
# bar's value during an update against the simulated controller, the warning icon's name. And a
# session without an accessibility bus, and one whose bus never answers, where the program starts
# and answers as it always did.
if [ -z "${QTX_PRIVATE_SESSION:-}" ]; then
    QTX_PRIVATE_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/common.sh"
driver="$(dirname "$0")/screen_reader.py"

has_accessibility_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
}

# A session without an accessibility bus: the program starts as it always did, asks the session bus
# once, is told that there is none, and starts none (the bus could be started on demand).
dbus-monitor --session > "$workdir/session.out" 2>&1 &
monitor=$!
pids="$monitor"
monitoring() { grep -q "member=NameLost" "$workdir/session.out"; }
wait_until "$patience" monitoring || fail "dbus-monitor did not start"
start_program absent
pids="$monitor $pid"
told_none() { grep -A1 "error_name=org.freedesktop.DBus.Error.NameHasNoOwner" "$workdir/session.out" | grep -q "org.a11y.Bus"; }
wait_until "$patience" told_none || fail "the program did not ask for the accessibility bus, or started one"
! has_accessibility_bus || fail "the program started an accessibility bus"
kill "$pid"
wait_for_exit "$pid" || fail "the program did not quit"
kill "$monitor"
pids=""

# An accessibility bus that takes the connection and never answers: the window opens and answers
# the mouse as it always does.
/usr/bin/python3 -c '
import socket, sys, time
mute = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
mute.bind(sys.argv[1])
mute.listen(8)
time.sleep(3600)
' "$workdir/mute-bus" &
pids="$!"
bound() { [ -S "$workdir/mute-bus" ]; }
wait_until "$patience" bound || fail "the mute bus did not start"
AT_SPI_BUS_ADDRESS="unix:path=$workdir/mute-bus" LANGUAGE=en "$program" & pid=$!
pids="$pids $pid"
await_window mute
click 330 120  # OK
# No update file: the language box goes for the error screen.
wait_for_pixel 200 80 "$patience" "$background" || fail "the window does not answer beside a mute accessibility bus"
kill $pids
wait_for_exit "$pid" || fail "the program did not quit beside a mute accessibility bus"
pids=""

# The session's accessibility bus, as a desktop session has it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
pids="$launcher"
wait_until "$patience" has_accessibility_bus || fail "at-spi-bus-launcher did not start"

# The whole update, heard through the accessibility bus.
start_demo demo
pids="$launcher $pid"
activate "$window"
# The pointer rests in the screen's far corner: over the open list it would pick the entry beneath it.
# shellcheck disable=SC2046
xdotool mousemove $(xdotool getdisplaygeometry | awk '{ print $1 - 1, $2 - 1 }')
/usr/bin/python3 "$driver" update "$resources" || fail "update: $(cat "$workdir/demo.out")"
wait_for_exit "$pid" || fail "the demo did not end after OK"
[ "$status" = 0 ] || fail "the demo's exit status $status: $(cat "$workdir/demo.out")"
pids="$launcher"

# No update file: the language list's German item, then the error screen with the warning icon.
start_program no-file
pids="$launcher $pid"
activate "$window"
/usr/bin/python3 "$driver" no-file "$resources" || fail "no-file"
wait_for_exit "$pid" || fail "the program did not end after OK"
echo "the screens read as a screen reader reads them"
