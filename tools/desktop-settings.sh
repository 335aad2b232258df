# shellcheck shell=sh
# The desktop's XSETTINGS, as GNOME's settings daemon serves them to X clients: the window scale,
# the DPI that goes with it and the theme. Every desktop has such a manager (gsd-xsettings,
# xsettingsd, xfsettingsd); without one, JUCE asks gsettings and dconf for them in child processes
# that it forks as the program starts and waits for on its message thread.
#
# Sourced, after wait-until.sh: serve_desktop_settings SCALE starts xsettingsd on $DISPLAY, or has
# the one already started (QTX_XSETTINGS_PID, with its file QTX_XSETTINGS, both exported) serve
# SCALE, and returns once it does.
serves_scale() { dump_xsettings 2>/dev/null | grep -q "WindowScalingFactor $1\$"; }

serve_desktop_settings() {
    if [ -z "${QTX_XSETTINGS:-}" ]; then
        QTX_XSETTINGS=$(mktemp "${TMPDIR:-/tmp}/qtx-xsettings.XXXXXX")
        export QTX_XSETTINGS
    fi
    printf 'Gdk/WindowScalingFactor %s\nXft/DPI %s\nNet/ThemeName "Adwaita"\n' "$1" $((98304 * $1)) > "$QTX_XSETTINGS"
    if [ -n "${QTX_XSETTINGS_PID:-}" ] && kill -0 "$QTX_XSETTINGS_PID" 2>/dev/null; then
        kill -HUP "$QTX_XSETTINGS_PID"
    else
        xsettingsd -c "$QTX_XSETTINGS" >/dev/null 2>&1 &
        QTX_XSETTINGS_PID=$!
        export QTX_XSETTINGS_PID
    fi
    wait_until 300 serves_scale "$1"
}

# The same as KDE Plasma gives X clients: its settings module has xsettingsd serve those values,
# and the session sets the X resources' DPI. In an X11 session (QTX_KDE_SESSION=x11) the scale is
# also kdeglobals' ScaleFactor and GDK_SCALE in the session's environment (exported here, for the
# programs started after). KDE takes a new scale with a new session (tools/with-kwin.sh --scale).
# serve_kde_settings SCALE returns once the scale is served.
serve_kde_settings() {
    serve_desktop_settings "$1" || return 1
    echo "Xft.dpi: $((96 * $1))" | xrdb -merge || return 1
    if [ "${QTX_KDE_SESSION:-}" = x11 ]; then
        mkdir -p "${XDG_CONFIG_HOME:?}"
        printf '[KScreen]\nScaleFactor=%s\n' "$1" > "$XDG_CONFIG_HOME/kdeglobals"
        GDK_SCALE=$1
        export GDK_SCALE
    fi
}

# The desktop's settings as the session's own desktop serves them: KDE's under KWin, GNOME's elsewhere.
serve_session_settings() {
    if [ -n "${QTX_KDE_SESSION:-}" ]; then serve_kde_settings "$1"; else serve_desktop_settings "$1"; fi
}

# mutter's monitor scale, as GNOME's display settings set it, through mutter's DisplayConfig on the
# session bus: set_monitor_scale SCALE gives the first monitor the whole SCALE in its current mode, for as long
# as the session lasts, and returns once mutter has taken it. The scale mutter then gives X clients
# (its "legacy" UI scaling factor) goes to GNOME's settings daemon, which serves it as XSETTINGS:
# monitor_ui_scale prints it. The monitor's mode must allow SCALE (1280x800 allows only 1).
display_config() {
    method=$1; shift
    gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method "org.gnome.Mutter.DisplayConfig.$method" "$@"
}

monitor_ui_scale() { display_config GetCurrentState | sed -n "s/.*'legacy-ui-scaling-factor': <\([0-9]*\)>.*/\1/p"; }

# gdbus writes a whole scale as "2.0".
monitor_scale_is() { display_config GetCurrentState | grep -q "\[(0, 0, $1.0, "; }

set_monitor_scale() {
    state=$(display_config GetCurrentState) || return 1
    serial=$(echo "$state" | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
    connector=$(echo "$state" | sed -n "s/^(uint32 [0-9]*, \[(('\([^']*\)'.*/\1/p")
    # The current mode is the one marked so: "('2560x1600@60.000', ..., {'is-current': <true>".
    mode=$(echo "$state" | grep -o "('[^']*', [0-9]*, [0-9]*, [0-9.]*, [0-9.]*, \[[0-9., ]*\], {'is-current': <true>" \
           | sed -n "1s/^('\([^']*\)'.*/\1/p")
    [ -n "$serial" ] && [ -n "$connector" ] && [ -n "$mode" ] || { echo "no monitor in mutter's state: $state" >&2; return 1; }
    # Method 1 applies the configuration for the session without asking to keep it.
    display_config ApplyMonitorsConfig "$serial" 1 "[(0, 0, $1, 0, true, [('$connector', '$mode', {})])]" "{}" >/dev/null || return 1
    wait_until 300 monitor_scale_is "$1"
}
