# shellcheck shell=sh
# What tools/with-mutter.sh and tools/with-kwin.sh share: a Wayland compositor that runs a command
# as its session, on a private bus with a runtime folder of its own, the command's X clients those
# of the compositor's XWayland.
#
# Sourced: private_runtime makes the runtime folder ($runtime, removed on exit) and exports
# XDG_RUNTIME_DIR; session_command prints the shell text the compositor is to run as its session;
# run_session runs the compositor.

# The settings of a display this one may be started on are not this display's.
unset QTX_XSETTINGS QTX_XSETTINGS_PID

private_runtime() {
    # XWayland's sockets go into /tmp/.X11-unix, which the compositor wants writable by all
    # (sticky, as X servers make it); made by the compositor under the usual umask it is not, and
    # the compositor then ends at once.
    [ -d /tmp/.X11-unix ] || mkdir -p /tmp/.X11-unix
    [ ! -O /tmp/.X11-unix ] || chmod 1777 /tmp/.X11-unix
    runtime=$(mktemp -d)
    trap 'rm -rf "$runtime"' EXIT
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime
    export XDG_RUNTIME_DIR
}

# The compositor ends when its session does, with a status of its own, and may not pass the
# session's output through: the command's status is kept in a file, and its output too, apart from
# the compositor's chatter. The session serves the desktop's settings with "$QTX_SESSION_SETTINGS
# SCALE" (a function of desktop-settings.sh) first, as the desktop's settings daemon would. It is
# run as: sh -c "$(session_command)" TOOLS COMMAND [ARGUMENTS...].
session_command() {
    echo '. "$0/wait-until.sh"; . "$0/desktop-settings.sh"
          $QTX_SESSION_SETTINGS "${QTX_SESSION_SCALE:-1}" || { echo "the desktop'"'"'s settings were not served" > "$XDG_RUNTIME_DIR/output"; exit; }
          "$@" > "$XDG_RUNTIME_DIR/output" 2>&1; echo $? > "$XDG_RUNTIME_DIR/status"
          kill "$QTX_XSETTINGS_PID"; rm -f "$QTX_XSETTINGS"'
}

# run_session NAME COMPOSITOR [ARGUMENTS...] runs the compositor (named NAME in messages) on a
# private bus, in a process group of its own that an interrupt stops whole, then shows the
# command's output and exits with its status. What the compositor said is shown only when it did
# not run the command.
run_session() {
    name=$1; shift
    setsid dbus-run-session -- "$@" > "$runtime/compositor.log" 2>&1 &
    session=$!
    trap 'kill -TERM "-$session" 2>/dev/null; rm -rf "$runtime"' EXIT
    trap 'exit 130' INT TERM HUP
    wait "$session" || true
    trap 'rm -rf "$runtime"' EXIT
    if [ ! -f "$runtime/status" ]; then
        echo "$name did not run the command; it said:" >&2
        tail -n 20 "$runtime/compositor.log" >&2
        [ ! -s "$runtime/output" ] || { echo "the session said:" >&2; cat "$runtime/output" >&2; }
        exit 1
    fi
    cat "$runtime/output"
    exit "$(cat "$runtime/status")"
}
