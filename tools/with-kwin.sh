#!/bin/sh
# Runs a command as a client of KDE Plasma's compositor, KWin, in one of its two sessions: with
# --wayland, KWin a Wayland compositor with one virtual 1280x800 output, and the command's X
# clients those of its XWayland (KWin gives the command DISPLAY); with --x11, KWin the window
# manager of an X11 session on Xvfb (tools/with-display.sh --kwin). On a private session bus, with
# runtime and settings folders of their own, and the desktop's settings served to X clients as KDE
# serves them (tools/desktop-settings.sh). Exits with the command's exit status.
#
# Usage: tools/with-kwin.sh --wayland|--x11 [--scale 2] COMMAND [ARGUMENTS...]
#
# --scale 2 starts the session at desktop scale 2, as KDE sets it for a high-density screen and
# takes it as the session starts: Wayland, the output at scale 2 and X clients told to scale
# themselves (kwinrc's [Xwayland] Scale), so that XWayland has 2560x1600 pixels; X11, kdeglobals'
# [KScreen] ScaleFactor with the X clients' settings (tools/desktop-settings.sh); KWin's own title
# bar stays at scale 1 there. The command finds this script in QTX_WITH_KWIN, to start a session at
# another scale.
set -eu
session=""
scale=1
while [ $# -gt 1 ]; do
    case $1 in
        --wayland|--x11) session=${1#--}; shift ;;
        --scale) scale=$2; shift 2 ;;
        *) break ;;
    esac
done
if [ -z "$session" ] || [ $# = 0 ]; then
    echo "usage: $0 --wayland|--x11 [--scale 2] COMMAND [ARGUMENTS...]" >&2
    exit 2
fi
command -v "kwin_$session" >/dev/null 2>&1 || { echo "with-kwin: kwin_$session is missing (tools/install-deps.sh test installs it)" >&2; exit 2; }

tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/compositor-session.sh"
private_runtime
# KWin and the desktop's settings read and write their files there, not in the user's own.
XDG_CONFIG_HOME=$runtime/config
mkdir "$XDG_CONFIG_HOME"
QTX_KDE_SESSION=$session
QTX_SESSION_SCALE=$scale
QTX_SESSION_SETTINGS=serve_kde_settings
QTX_WITH_KWIN=$tools/with-kwin.sh
# A session started from within another one has a bus of its own.
unset QTX_PRIVATE_SESSION
export XDG_CONFIG_HOME QTX_KDE_SESSION QTX_SESSION_SCALE QTX_SESSION_SETTINGS QTX_WITH_KWIN

if [ "$session" = x11 ]; then
    "$tools/with-display.sh" --kwin "$@" &
    display=$!
    trap 'kill "$display" 2>/dev/null || true; rm -rf "$runtime"' EXIT
    trap 'exit 130' INT TERM HUP
    status=0
    wait "$display" || status=$?
    exit $status
fi

# KWin's session names its own displays; a command started in another session's names them too.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
printf '[Xwayland]\nScale=%s\n' "$scale" > "$XDG_CONFIG_HOME/kwinrc"
# Debian's kwin_wayland carries the file capability cap_sys_resource, to raise its limits; where
# the bounding set lacks it (in a container), exec fails with EPERM. A copy, which has none, runs.
cp /usr/bin/kwin_wayland "$runtime/kwin_wayland"
# KWin splits its session command at spaces, knowing no shell's quotes: the command and its
# arguments go into a script, quoted for its shell.
quoted=""
for argument in sh -c "$(session_command)" "$tools" "$@"; do
    quoted="$quoted '$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")'"
done
printf '#!/bin/sh\nexec%s\n' "$quoted" > "$runtime/session"
chmod +x "$runtime/session"
run_session "with-kwin: kwin_wayland" "$runtime/kwin_wayland" --virtual --xwayland --width 1280 --height 800 \
    --scale "$scale" --socket "qtx-$$" --no-lockscreen --no-global-shortcuts --no-kactivities --exit-with-session "$runtime/session"
