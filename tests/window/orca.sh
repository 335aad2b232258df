#!/bin/sh
# Orca, the desktop's screen reader, reads the window: its title, the screen's heading and text
# when the window opens, and the control that takes the focus. Orca runs on a private session bus
# with its own accessibility bus and no sound; its debug file records what it would speak.
if [ -z "${QTX_PRIVATE_SESSION:-}" ]; then
    QTX_PRIVATE_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/common.sh"
export HOME="$workdir"   # Orca keeps its settings there

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
pids="$launcher"
has_accessibility_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
}
wait_until "$patience" has_accessibility_bus || fail "at-spi-bus-launcher did not start"

spoken="$workdir/orca.log"
speech() { grep "SPEECH OUTPUT" "$spoken" 2>/dev/null | sed "s/.*SPEECH OUTPUT: /Orca said: /; s/{.*//"; }
# What Orca said is shown with any failure, and its whole debug file is kept beside the screenshots.
fail() {
    speech >&2
    keep_failure_picture
    told_failure=1
    [ -z "$shots" ] || ! cp "$spoken" "$shots/orca-debug.log" 2>/dev/null || echo "(Orca's debug file: $shots/orca-debug.log)" >&2
    echo "FAIL: $*" >&2
    exit 1
}
said() { grep -q "SPEECH OUTPUT: '$1'" "$spoken" 2>/dev/null; }

/usr/bin/python3 "$(dirname "$0")/run_orca.py" "$spoken" >/dev/null 2>&1 &
orca=$!
# Orca takes its time over a polite quit: it is stopped at once.
trap 'outcome=$?; kill -KILL "$orca" 2>/dev/null; (exit $outcome); cleanup' EXIT
wait_until "$patience" said "Screen reader on." || fail "Orca did not start"

start_program orca
pids="$launcher $pid"
activate "$window"
wait_until "$patience" said "Updater Program frame." || fail "Orca did not read the window's title"
wait_until "$patience" said "Language Selections panel." || fail "Orca did not read the screen's heading"
wait_until "$patience" said "Please select a language." || fail "Orca did not read the screen's text"

# The focus moves to a button as a screen reader user moves it through AT-SPI: keys that X delivers
# while Orca sets up its own for a new window may be lost on a headless display.
/usr/bin/python3 - <<'PY' || fail "the Cancel button did not take the focus"
import sys
import pyatspi
desktop = pyatspi.Registry.getDesktop(0)
apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
app = [a for a in apps if a is not None and a.name == "QTXUpdateProgram"][0]
cancel = pyatspi.findDescendant(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Cancel")
sys.exit(0 if cancel.queryComponent().grabFocus() else 1)
PY
wait_until "$patience" said "Cancel push button." || fail "Orca did not read the focused button"
speech
echo "Orca reads the window"
