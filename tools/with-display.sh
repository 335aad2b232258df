#!/bin/sh
# Runs a command on a private headless X display with a window manager (windows are raised and
# focused as on a desktop), then stops the display. The window manager is openbox, or with --mutter
# GNOME's, or with --kwin KDE's (as tools/with-kwin.sh --x11 runs it), as an X11 session has it (on
# a private session bus, which they need).
#
# Usage: tools/with-display.sh [--mutter|--kwin] COMMAND [ARGUMENTS...]
set -eu
. "$(dirname "$0")/wait-until.sh"

# The settings of a display this one may be started on are not this display's.
unset QTX_XSETTINGS QTX_XSETTINGS_PID
window_manager=openbox
case ${1:-} in
    --mutter) window_manager="mutter --x11 --replace" ;;
    --kwin) window_manager="kwin_x11 --replace" ;;
esac
if [ "$window_manager" != openbox ]; then
    if [ -z "${QTX_PRIVATE_SESSION:-}" ]; then
        # The bus and all on it run in a process group of their own, which an interrupt stops whole.
        QTX_PRIVATE_SESSION=1 setsid dbus-run-session -- "$0" "$@" &
        session=$!
        trap 'kill -TERM "-$session" 2>/dev/null || true' EXIT
        trap 'exit 130' INT TERM HUP
        status=0
        wait "$session" || status=$?
        trap - EXIT
        exit $status
    fi
    shift
fi

# Xvfb writes its display number to the pipe once it takes connections.
pipe=$(mktemp -u "${TMPDIR:-/tmp}/qtx-display.XXXXXX")
mkfifo -m 600 "$pipe"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$pipe" 2>/dev/null &
xvfb=$!
# Bounds for a slow machine, not guesses of the usual time: under an emulated CPU on a busy host,
# Xvfb has been seen to take a minute. One that fails ends the wait at once (the pipe closes).
number=$(timeout 300 head -n 1 "$pipe" || true)
rm -f "$pipe"
wm=""
wm_log=""
trap 'kill ${QTX_XSETTINGS_PID:-} $wm "$xvfb" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM HUP
# Stops what has been started and says why ($1), followed by the tail of file $2 if given. A server
# or window manager that has ended already makes kill fail: the message must still come.
give_up() {
    # shellcheck disable=SC2086
    kill $wm "$xvfb" 2>/dev/null || true
    echo "with-display: $1" >&2
    [ -z "${2:-}" ] || tail -n 20 "$2" >&2
    rm -f "$wm_log"
    exit 1
}
[ -n "$number" ] || give_up "Xvfb did not start"
DISPLAY=":$number"
export DISPLAY
# A client that cannot open the display gives up at once (mutter did, beside other tests' start,
# just after Xvfb had named its display): the window manager starts once the display answers.
answers() { xdpyinfo >/dev/null 2>&1; }
wait_until 300 answers || give_up "Xvfb named display $DISPLAY but does not answer on it"
# The services the window manager starts on the bus (KWin's shortcuts) open the display too.
[ -z "${QTX_PRIVATE_SESSION:-}" ] || dbus-update-activation-environment DISPLAY >/dev/null 2>&1 || true
# What the window manager says is kept, to be shown should it not start.
wm_log=$(mktemp "${TMPDIR:-/tmp}/qtx-wm.XXXXXX")
# shellcheck disable=SC2086
$window_manager >"$wm_log" 2>&1 &
wm=$!
# The window manager is ready once it names itself on the root window.
# One that dies ends the wait at once.
names_itself() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
ready_or_gone() { names_itself || ! kill -0 "$wm" 2>/dev/null; }
{ wait_until 300 ready_or_gone && names_itself; } || give_up "the window manager did not start; it said:" "$wm_log"
. "$(dirname "$0")/desktop-settings.sh"
serve_session_settings "${QTX_SESSION_SCALE:-1}" || give_up "the desktop's settings were not served"
# The command runs in the background, so that a signal to this script ends it too, with the
# display: with this script's input, and with Ctrl+C's signal as in the foreground (the shell would
# have it ignored).
env --default-signal=INT,QUIT "$@" 0<&0 &
command=$!
trap 'kill "$command" ${QTX_XSETTINGS_PID:-} $wm "$xvfb" 2>/dev/null || true; rm -f "${QTX_XSETTINGS:-}" "$wm_log"' EXIT
status=0
wait "$command" || status=$?
kill "$QTX_XSETTINGS_PID" "$wm" "$xvfb" 2>/dev/null || true
trap - EXIT
rm -f "$QTX_XSETTINGS" "$wm_log"
wait 2>/dev/null || true
exit $status
