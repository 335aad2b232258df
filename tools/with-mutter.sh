#!/bin/sh
# Runs a command as a client of GNOME's compositor, mutter, as most of GNOME's users have it today:
# mutter a headless Wayland compositor with one virtual monitor, and the command's X clients those
# of its XWayland (mutter gives the command DISPLAY and XAUTHORITY). On a private session bus, with
# a runtime folder of its own, and the desktop's settings served to X clients as GNOME's settings
# daemon serves them. Exits with the command's exit status.
#
# Usage: tools/with-mutter.sh [--pointer CLICKER] [--monitor WIDTHxHEIGHT] COMMAND [ARGUMENTS...]
# (tools/with-display.sh --mutter runs mutter as the X11 window manager on Xvfb instead.)
#
# With --pointer, the command finds CLICKER (the build's qtx-mutter-pointer, which clicks with
# mutter's own pointer) in QTX_MUTTER_POINTER: the window tests click with it. The virtual monitor
# is 1280x800 unless --monitor gives its size: one of 2560x1600, a high-density laptop's, may take
# scale 2 (tools/desktop-settings.sh sets it).
set -eu
monitor=1280x800
while [ $# -gt 1 ]; do
    case $1 in
        --pointer) QTX_MUTTER_POINTER=$2; export QTX_MUTTER_POINTER; shift 2 ;;
        --monitor) monitor=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--pointer CLICKER] [--monitor WIDTHxHEIGHT] COMMAND [ARGUMENTS...]" >&2; exit 2; }
command -v mutter >/dev/null 2>&1 || { echo "with-mutter: mutter is missing (tools/install-deps.sh test installs it)" >&2; exit 2; }

# XWayland's sockets go into /tmp/.X11-unix, which mutter wants writable by all (sticky, as X servers
# make it); made by mutter itself under the usual umask it is not, and mutter then ends at once.
[ -d /tmp/.X11-unix ] || mkdir -p /tmp/.X11-unix
[ ! -O /tmp/.X11-unix ] || chmod 1777 /tmp/.X11-unix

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
dbus-run-session -- mutter --headless --wayland --virtual-monitor "$monitor" --wayland-display "qtx-$$" -- \
    sh -c '. "$0/wait-until.sh"; . "$0/desktop-settings.sh"
           serve_desktop_settings 1 || { echo "with-mutter: the desktop'"'"'s settings were not served"; exit; }
           "$@" 2>&1; echo $? > "$XDG_RUNTIME_DIR/status"; kill "$QTX_XSETTINGS_PID"; rm -f "$QTX_XSETTINGS"' \
    "$tools" "$@" > "$runtime/output" 2> "$runtime/mutter.log" || true
if [ ! -f "$runtime/status" ]; then
    echo "with-mutter: mutter did not run the command; it said:" >&2
    tail -n 20 "$runtime/mutter.log" >&2
    exit 1
fi
cat "$runtime/output"
exit "$(cat "$runtime/status")"
