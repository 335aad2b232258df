#!/bin/sh
# Runs a command as a client of GNOME's compositor, mutter, as most of GNOME's users have it today:
# mutter a headless Wayland compositor with one virtual monitor, and the command's X clients those
# of its XWayland (mutter gives the command DISPLAY and XAUTHORITY). On a private session bus, with
# a runtime folder of its own, and the desktop's settings served to X clients as GNOME's settings
# daemon serves them. Exits with the command's exit status.
#
# Usage: tools/with-mutter.sh [--park-pointer PARKER] COMMAND [ARGUMENTS...]
# (tools/with-display.sh --mutter runs mutter as the X11 window manager on Xvfb instead.)
#
# With --park-pointer, PARKER (the build's qtx-park-pointer) puts mutter's own pointer in the screen's
# bottom-right corner before the command starts: a headless mutter's pointer stays in the middle of
# the monitor, where windows open, and each time a window appears under it mutter moves XWayland's
# pointer back there, away from where xdotool has put it for a click.
set -eu
parker=""
if [ "${1:-}" = --park-pointer ]; then parker=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: $0 [--park-pointer PARKER] COMMAND [ARGUMENTS...]" >&2; exit 2; }
command -v mutter >/dev/null 2>&1 || { echo "with-mutter: mutter is missing (tools/install-deps.sh test installs it)" >&2; exit 2; }

# The settings of a display this one may be started on are not this display's.
unset QTX_XSETTINGS QTX_XSETTINGS_PID
tools=$(cd "$(dirname "$0")" && pwd)
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"

# mutter ends when the command does, with a status of its own: the command's is kept in a file, and
# its output too, shown apart from mutter's chatter (no locale1, no colord, no gnome-session on a
# bare bus), which is shown only when mutter did not run the command.
dbus-run-session -- mutter --headless --wayland --virtual-monitor 1280x800 --wayland-display "qtx-$$" -- \
    sh -c '. "$0/wait-until.sh"; . "$0/desktop-settings.sh"; parker=$1; shift
           serve_desktop_settings 1 || { echo "with-mutter: the desktop'"'"'s settings were not served"; exit; }
           if [ -n "$parker" ]; then
               "$parker" > "$XDG_RUNTIME_DIR/parker" & parker_pid=$!
               parked() { grep -q "^parked" "$XDG_RUNTIME_DIR/parker"; }
               wait_until 60 parked || { echo "with-mutter: the pointer was not parked"; kill "$parker_pid"; exit; }
               # XWayland learns where mutter'"'"'s pointer is once one of its windows lies under it.
               xmessage -geometry -0-0 corner 2>/dev/null & marker=$!
               in_corner() { xdotool getmouselocation | grep -q "^x:1279 y:799 "; }
               wait_until 60 in_corner || { echo "with-mutter: the parked pointer did not reach XWayland"; kill "$parker_pid" "$marker"; exit; }
               kill "$marker"
           fi
           "$@" 2>&1; echo $? > "$XDG_RUNTIME_DIR/status"; kill "$QTX_XSETTINGS_PID" ${parker_pid:-}; rm -f "$QTX_XSETTINGS"' \
    "$tools" "$parker" "$@" > "$runtime/output" 2> "$runtime/mutter.log" || true
if [ ! -f "$runtime/status" ]; then
    echo "with-mutter: mutter did not run the command; it said:" >&2
    tail -n 20 "$runtime/mutter.log" >&2
    exit 1
fi
cat "$runtime/output"
exit "$(cat "$runtime/status")"
