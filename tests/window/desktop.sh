#!/bin/sh
# The window as the desktop sees it, at desktop scale 1 and 2 under the window manager: 400 x 150
# of the program's units, that is 800 x 300 screen pixels at scale 2, with fixed-size hints in
# screen pixels, and the same picture, scaled; its title (_NET_WM_NAME) and icon (_NET_WM_ICON,
# five sizes) where task bars read them, its class fixed for desktop entries.
. "$(dirname "$0")/common.sh"

stop_program() {
    kill "$pid"
    wait_for_exit "$pid" || fail "the program did not end"
    pids=""
}

# "W H" of the window and of the size hints' minimum and maximum.
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    echo "$WIDTH $HEIGHT" \
         "$(echo "$hints" | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')" \
         "$(echo "$hints" | sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')"
}

# The checks at scale 1, then those at scale 2. KDE's sessions take their scale as they start, as
# after a new login: there the scale-2 half runs in a session of its own (QTX_SESSION_SCALE 2),
# against the scale-1 picture the first half kept.
if [ "${QTX_SESSION_SCALE:-1}" = 1 ]; then
    start_program "scale 1"
    [ "$(geometry)" = "400 150 400 150 400 150" ] || fail "at scale 1 the window and its hints are $(geometry)"
    expect_centred "scale 1"
    import -window "$window" "$shots/desktop-scale-1.png"

    title=$(xprop -id "$window" _NET_WM_NAME)
    [ "$title" = "_NET_WM_NAME(UTF8_STRING) = \"$(title_of english)\"" ] || fail "the title for the desktop reads: $title"
    [ "$(xprop -id "$window" WM_CLASS)" = 'WM_CLASS(STRING) = "QTXUpdateProgram", "QTXUpdateProgram"' ] \
        || fail "the window class reads: $(xprop -id "$window" WM_CLASS)"
    for size in 16 32 48 64 128; do
        xprop -id "$window" _NET_WM_ICON | grep -q "Icon ($size x $size)" || fail "no $size px icon"
    done
    wmctrl -l | grep -q "$(title_of english)" || fail "the window list does not name the window: $(wmctrl -l)"
    # JUCE lets a window's frame image (a shared-memory segment of the program's) go after 3 s without a
    # frame and, making it anew for the next frame, writes size hints of its own: after that a frame
    # (the focus ring Tab draws) must leave the size fixed.
    frame_image_released() { ! awk -v p="$pid" '$5 == p { found = 1 } END { exit !found }' /proc/sysvipc/shm; }
    wait_until "$patience" frame_image_released || fail "the frame image was kept without a frame"
    activate "$window"
    xdotool key Tab
    wait_for_pixel_other_than 200 68 "$patience" "$background" || fail "no focus ring after Tab"
    [ "$(geometry)" = "400 150 400 150 400 150" ] || fail "after a pause and a frame the window and its hints are $(geometry)"
    stop_program
fi

# Desktop scale 2, as GNOME or KDE sets it on a high-density screen; the display's settings go back
# to scale 1 when the test ends, for the tests that follow on it. Under mutter's Wayland session the
# monitor itself goes to scale 2 first, as GNOME's display settings do, and X clients are served the
# scale mutter then gives them, as GNOME's settings daemon serves it.
. "$(dirname "$0")/../../tools/desktop-settings.sh"
if [ "${QTX_SESSION_SCALE:-1}" = 1 ]; then
    if [ -n "${QTX_KDE_SESSION:-}" ]; then
        "$QTX_WITH_KWIN" "--$QTX_KDE_SESSION" --scale 2 "$0" "$program" "$resources" "$shots" "$demo" || fail "in KWin's session at scale 2"
        exit
    fi
    trap 'serve_session_settings 1 || true; cleanup' EXIT
    desktop_scale=2
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
        set_monitor_scale 2 || fail "mutter did not take monitor scale 2"
        desktop_scale=$(monitor_ui_scale)
    fi
    serve_session_settings "$desktop_scale" || fail "the desktop scale was not served"
fi

start_program "scale 2"
[ "$(geometry)" = "800 300 800 300 800 300" ] || fail "at scale 2 the window and its hints are $(geometry)"
expect_centred "scale 2"
import -window "$window" "$shots/desktop-scale-2.png"
convert "$shots/desktop-scale-2.png" -resize 400x150 "$workdir/scaled-down.png"
difference=$(compare -metric MAE "$shots/desktop-scale-1.png" "$workdir/scaled-down.png" null: 2>&1 || true)
fraction=$(echo "$difference" | sed -n 's/.*(\(.*\)).*/\1/p')
# A rendering at twice the size, scaled down, differs from the small one by a few levels per
# channel; a moved or clipped block, by far more.
awk -v f="$fraction" 'BEGIN { exit !(f != "" && f < 0.03) }' || fail "the scale-2 picture differs from scale 1: $difference"
stop_program
echo "scale 1 and 2 alike (mean difference $fraction); title, class and icon set"
