#!/bin/sh
# The keyboard alone drives the window under a real window manager: Tab moves a visible focus ring
# through the controls, Space opens the language list and presses the focused button, Down and
# Return pick a language in the open list, Return presses the screen's default button and Escape
# its Cancel or Close. No update file lies beside the program: OK leads to the file's error screen,
# whose only button is OK.
. "$(dirname "$0")/common.sh"

# Starts the program and waits for its window, active; sets pid and window.
start_active() {
    start_program "$1"
    activate "$window"
    # The pointer rests in the screen's far corner: over the open list it would pick the entry
    # beneath it, as it should.
    # shellcheck disable=SC2046
    xdotool mousemove $(xdotool getdisplaygeometry | awk '{ print $1 - 1, $2 - 1 }')
}

# Waits for the focus ring, which lies two pixels above a control, at ($1, $2).
expect_ring() {
    wait_for_pixel_other_than "$1" "$2" "$patience" "$background" || fail "no focus ring at ($1, $2) after $3"
}

start_active "Tab"
[ "$(pixel 200 68)" = "$background" ] || fail "a focus ring shows before any Tab"
xdotool key Tab
expect_ring 200 68 "Tab to the language list"
import -window "$window" "$shots/focus-language-list.png"

# Whether window $1 shows any pixel of colour $2 ("r,g,b").
shows_colour() {
    import -window "$1" "$workdir/list.png" 2>/dev/null || return 1
    share=$(convert "$workdir/list.png" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" -format '%[fx:mean]' info:)
    awk -v s="$share" 'BEGIN { exit !(s > 0) }'
}

# Space opens the list, a window of its own. Down highlights the entry below English in navy (the
# list's highlight), and Return picks it.
xdotool key space
list=$(wait_until "$patience" second_window) || fail "Space did not open the language list"
xdotool key Down
wait_until "$patience" shows_colour "$list" "0,0,64" || fail "Down highlights no entry in the list"
xdotool key Return
window=$(window_named "$(title_of french)") || fail "Down and Return in the list did not pick French"

# Tab moves on to Cancel and then to OK; Space presses OK.
xdotool key Tab
expect_ring 220 108 "Tab to Cancel"
xdotool key Tab
expect_ring 330 108 "Tab to OK"
[ "$(pixel 220 108)" = "$background" ] || fail "the ring stayed on Cancel"
import -window "$window" "$shots/focus-button.png"
xdotool key space
wait_for_pixel 200 80 "$patience" "$background" || fail "Space on OK did not leave the language screen"

# Return presses the error screen's default button, OK, which quits.
xdotool key Return
wait_for_exit "$pid" || fail "Return did not press OK"
[ "$status" = 0 ] || fail "Return quit with status $status"

# Escape presses Cancel on the language screen.
start_active "Escape"
xdotool key Escape
wait_for_exit "$pid" || fail "Escape did not press Cancel"
[ "$status" = 0 ] || fail "Escape quit with status $status"
pids=""
echo "Tab, Space, the list, Return and Escape work; focus rings in $shots"
