#!/bin/sh
# The language box opens its pop-up list over the window, every language's name drawn in its own
# script, and choosing an entry renames the window in that language. The open list is captured.
. "$(dirname "$0")/common.sh"

start_program "English"
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT of the window

# The list opens below the box: the window and the room beneath it, before and after the click.
area="420x340+$((X - 10))+$((Y - 10))"
import -window root -crop "$area" +repage "$workdir/closed.png"
convert "$workdir/closed.png" -crop 400x220+10+100 +repage "$workdir/closed-below.png"
# Whether the room below the box differs from before by a list's worth of pixels; sets changed.
list_is_open() {
    import -window root -crop "$area" +repage "$shots/language-popup.png"
    convert "$shots/language-popup.png" -crop 400x220+10+100 +repage "$workdir/open-below.png"
    changed=$(compare -metric AE "$workdir/closed-below.png" "$workdir/open-below.png" null: 2>&1 || true)
    [ "${changed%%[!0-9]*}" -gt 20000 ]
}
xdotool mousemove --window "$window" 200 80 click 1
wait_until "$patience" list_is_open || fail "no pop-up list below the box ($changed pixels changed)"

# Third entry below English: Deutsch.
xdotool key Down Down Return
window_named "$(title_of german)" >/dev/null || fail "choosing Deutsch did not rename the window"
echo "pop-up captured in $shots/language-popup.png"
