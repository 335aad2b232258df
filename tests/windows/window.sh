#!/bin/sh
# The window program built for Windows, under wine on the X display of $DISPLAY with a window
# manager: its fixed, always-on-top window of 400 x 150, one instance that a second start hands
# over to, the language wine gives it from the user's locale, and every screen reached without a
# controller in six languages, each pictured and held against the same screen of the Linux program.
#
# Usage: tests/windows/window.sh QTXUpdateProgram.exe qtx-updtool.exe LINUX_PROGRAM RESOURCES SCREENSHOTS
windows_program=$1
windows_tool=$2
shift 2
. "$(dirname "$0")/../window/common.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "$program" ] || fail "the Linux program $program, which draws the screens to hold these against, is not built"
[ -f "$windows_program" ] || fail "the Windows program $windows_program is not built"

# Wine takes the user's languages from the C library's locale, which must exist: each one is made
# for the test alone.
export LOCPATH="$workdir/locales"
mkdir -p "$LOCPATH"
for locale in en_US ru_RU zh_CN zh_TW ko_KR ja_JP; do
    localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" 2>/dev/null || [ -d "$LOCPATH/$locale.UTF-8" ] \
        || fail "the locale $locale.UTF-8 could not be made (the package locales)"
done
# The prefix with wine's X11 driver, made before any clock runs.
prefix=$("$root/tools/wine-run.sh" --window --prefix) || fail "no wine prefix"

# Starts the Windows program under the locale variable $1 set to $2, output in $workdir/wine.out;
# sets pid.
start_windows() {
    env "$1=$2" "$root/tools/wine-run.sh" --window "$windows_program" > "$workdir/wine.out" 2>&1 & pid=$!
    pids="$pid"
}

# Waits for the window titled in language $1 and drawn, and sets window.
windows_window() {
    window=$(window_named "$(title_of "$1")") || fail "$1: no window titled \"$(title_of "$1")\": $(cat "$workdir/wine.out")"
    wait_until_drawn || fail "$1: the window is not drawn"
}

# The path of file $1 as wine's programs name it.
winepath_of() { echo "Z:$1" | tr / '\\'; }

# The one colour of the part $2 (an ImageMagick geometry) of picture $1, as "r,g,b"; nothing if
# it has more than one.
only_colour() {
    convert "$1" -crop "$2" +repage -unique-colors -format '%w %[fx:int(255*p{0,0}.r)],%[fx:int(255*p{0,0}.g)],%[fx:int(255*p{0,0}.b)]' info: \
        | sed -n 's/^1 //p'
}

# Ends process $1 and waits for it.
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; pids=""; }

# Whether the window $window has a client area of 400 x 150 that the window manager is told to keep.
size_of() { xwininfo -id "$window" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h }'; }
fixed_size() {
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    echo "$hints" | grep -q "minimum size: 400 by 150" && echo "$hints" | grep -q "maximum size: 400 by 150"
}

# --- The window, and a second start.
start_windows LANG en_US.UTF-8
windows_window english
[ "$(size_of)" = 400x150 ] || fail "the client area is $(size_of), not 400x150"
fixed_size || fail "the window manager may resize the window: $(xprop -id "$window" WM_NORMAL_HINTS)"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the window is not on top: $(xprop -id "$window" _NET_WM_STATE)"
first=$pid
# A second start hands over to the first and leaves one window. (Wine neither raises nor activates
# a window on the X display when a program asks it to come to the front: that only Windows shows.)
env LANG=en_US.UTF-8 "$root/tools/wine-run.sh" --window "$windows_program" > "$workdir/second.out" 2>&1 & second=$!
wait_for_exit "$second" || fail "the second start did not end"
[ "$status" = 0 ] || fail "the second start ended with status $status: $(cat "$workdir/second.out")"
has_ended "$first" && fail "the first instance ended at the second start"
count=$(xdotool search --onlyvisible --name "^$(title_of english)\$" | wc -l)
[ "$count" = 1 ] || fail "$count windows after a second start"
stop "$first"

# --- Each language's screens, against Linux's: from a folder without the update file (its error),
# and from one with it (no controller connected). Half the languages come through LC_ALL, which wins
# over LANG.
printf 'firmware' > "$workdir/payload"
for folder in no-file with-file; do
    mkdir -p "$workdir/$folder"
    cp "$program" "$workdir/$folder/QTXUpdateProgram"
    cp "$windows_program" "$workdir/$folder/QTXUpdateProgram.exe"
done
"$root/tools/wine-run.sh" "$windows_tool" pack "$(winepath_of "$workdir/with-file/QTX-44_UP.upd")" \
    "$(winepath_of "$workdir/payload")" "$(winepath_of "$workdir/payload")" "$(winepath_of "$workdir/payload")" > "$workdir/pack.out" 2>&1 \
    || fail "no update file: $(cat "$workdir/pack.out")"

# Starts the $1 program (linux or windows) of folder $2 in language $3 (locale $4 through variable
# $5), shows the language screen and pictures it as $6, presses OK and pictures what follows as $7.
pictures() {
    if [ "$1" = linux ]; then
        LANGUAGE=$3 "$workdir/$2/QTXUpdateProgram" > "$workdir/linux.out" 2>&1 & pid=$!
    else
        env LANG=en_US.UTF-8 "$5=$4.UTF-8" "$root/tools/wine-run.sh" --window "$workdir/$2/QTXUpdateProgram.exe" \
            > "$workdir/wine.out" 2>&1 & pid=$!
    fi
    pids="$pid"
    # A program that ends (a crash among them) ends the wait at once, and says how it ended.
    title=$(title_of "$name")
    window=""
    window_or_end() { window=$(visible_window_named "$title") || has_ended "$pid"; }
    wait_until "$patience" window_or_end || true
    [ -n "$window" ] || {
        how="still running"; ! has_ended "$pid" || { wait "$pid"; how="ended with status $?"; } || how="ended with status $?"
        fail "$name: no $1 window titled \"$title\" ($how; the windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')): $(cat "$workdir/$1.out" "$workdir/wine.out" 2>/dev/null)"
    }
    wait_until_drawn || fail "$name: the $1 window is not drawn"
    # The language box is on the screen once it is drawn.
    wait_until "$patience" pixel_is_not 200 80 "$background" || fail "$name: $1 shows no language screen"
    [ -z "$6" ] || import -window "$window" "$shots/$1-$6-$name.png"
    # OK: the language box goes, the warning icon comes.
    click 330 120
    wait_until "$patience" pixel_is 200 80 "$background" || fail "$name: the $1 screen did not change after OK: $(screen_shown)"
    wait_until "$patience" pixel_is_not 50 60 "$background" || fail "$name: $1 shows no warning after OK"
    import -window "$window" "$shots/$1-$7-$name.png"
    stop "$pid"
}

for entry in LANG:en_US:en:english LC_ALL:ru_RU:ru:russian LANG:zh_CN:zh_CN:simplified_chinese \
             LC_ALL:zh_TW:zh_TW:traditional_chinese LANG:ko_KR:ko:korean LC_ALL:ja_JP:ja:japanese; do
    variable=${entry%%:*}; rest=${entry#*:}
    locale=${rest%%:*}; rest=${rest#*:}
    code=${rest%%:*}; name=${rest#*:}
    for side in linux windows; do
        pictures $side no-file "$code" "$locale" "$variable" language file-error
        pictures $side with-file "$code" "$locale" "$variable" "" not-connected
    done
    for screen in language file-error not-connected; do
        python3 "$(dirname "$0")/compare_screens.py" "$shots/windows-$screen-$name.png" "$shots/linux-$screen-$name.png" \
            || fail "$name: the $screen screen under wine differs from Linux's ($shots/windows-$screen-$name.png)"
    done
done
# --- At 150 % and 200 %, each in a copy of the prefix that Windows' scale is set in. The screen is
# drawn to the scale. JUCE counts the native frame in whole logical pixels, so the client
# area may be up to two physical pixels larger than the screen's scaled size: every pixel there is
# the screen's background, not a strip of another colour.
for entry in 144:150 192:200; do
    dpi=${entry%:*}; percent=${entry#*:}
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
    export WINEPREFIX="$workdir/prefix-$dpi"
    cp -a "$prefix" "$WINEPREFIX"
    "$root/tools/wine-run.sh" --window reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        > "$workdir/reg.out" 2>&1 || fail "$percent %: wine's scale is not set: $(cat "$workdir/reg.out")"
    # A program takes the scale when it starts in a new session of the prefix.
    /usr/lib/wine/wineserver -w
    start_windows LANG en_US.UTF-8
    windows_window english
    # The screen's size and the language box's middle, in physical pixels.
    width=$((400 * dpi / 96)); height=$((150 * dpi / 96))
    wait_until "$patience" pixel_is_not $((200 * dpi / 96)) $((80 * dpi / 96)) "$background" \
        || fail "$percent %: no language box where the screen at $percent % has it"
    import -window "$window" "$shots/windows-language-english-$percent.png"
    size=$(size_of)
    client_width=${size%x*}; client_height=${size#*x}
    [ "$client_width" -ge "$width" ] && [ "$client_width" -le $((width + 2)) ] \
        && [ "$client_height" -ge "$height" ] && [ "$client_height" -le $((height + 2)) ] \
        || fail "$percent %: the client area is $size, not the screen's ${width}x$height"
    shot="$shots/windows-language-english-$percent.png"
    for strip in "$((client_width - width))x$client_height+$width+0" "${client_width}x$((client_height - height))+0+$height"; do
        case $strip in 0x*|*x0+*) continue ;; esac
        [ "$(only_colour "$shot" "$strip")" = "$background" ] \
            || fail "$percent %: the client area's strip $strip beyond the screen's ${width}x$height is not the screen's background ($shot)"
    done
    stop "$pid"
    /usr/lib/wine/wineserver -w
done
unset WINEPREFIX
echo "the window under wine in $prefix; its screens beside Linux's in $shots"
