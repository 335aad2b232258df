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
