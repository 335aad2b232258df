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

tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/compositor-session.sh"
private_runtime
QTX_SESSION_SETTINGS=serve_desktop_settings
export QTX_SESSION_SETTINGS
# Warnings about no locale1, no colord and no gnome-session on a bare bus are mutter's usual chatter.
run_session "with-mutter: mutter" mutter --headless --wayland --virtual-monitor "$monitor" --wayland-display "qtx-$$" -- \
    sh -c "$(session_command)" "$tools" "$@"
