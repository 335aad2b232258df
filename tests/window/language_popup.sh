#!/bin/sh
# The language box opens its pop-up list over the window, every language's name drawn in its own
# script, and choosing an entry renames the window in that language. The open list is captured.
. "$(dirname "$0")/common.sh"

# Where window $1's own area begins on the screen, whatever frame the window manager gave it: "X Y".
origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'; }

start_program "English"

# The list is a window of its own, captured by itself: a compositor such as GNOME's lets no one read
# the screen's root window.
list_is_drawn() {
    import -window "$list" "$shots/language-popup.png" 2>/dev/null || return 1
    [ "$(convert "$shots/language-popup.png" -format '%k' info:)" -gt 16 ]
}
click 200 80
list=$(wait_until "$patience" second_window) || fail "the box opened no list"
wait_until "$patience" list_is_drawn || fail "the list shows no entries"
# It opens below the box (the click's height), over the window.
set -- $(origin "$window") $(origin "$list")
[ "$4" -gt $(($2 + 80)) ] && [ "$3" -ge "$1" ] && [ "$3" -lt $(($1 + 400)) ] \
    || fail "the list opened at $3,$4, not below the box of the window at $1,$2"

# Third entry below English: Deutsch.
xdotool key Down Down Return
window_named "$(title_of german)" >/dev/null || fail "choosing Deutsch did not rename the window"
echo "pop-up captured in $shots/language-popup.png"
