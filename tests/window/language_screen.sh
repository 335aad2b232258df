#!/bin/sh
# The program opens in the language the environment prefers, titled in it and centred on the
# screen (from the first window of a session on), and each language screen is captured into the
# folder given as the third argument.
. "$(dirname "$0")/common.sh"

for entry in en:english fr:french de:german es:spanish it:italian nl:dutch ru:russian pt_BR:portuguese \
             zh_CN:simplified_chinese zh_TW:traditional_chinese ko:korean ja:japanese; do
    code=${entry%%:*}
    name=${entry#*:}
    LANGUAGE=$code "$program" & pid=$!
    pids="$pid"
    window=$(window_named "$(title_of "$name")") || fail "$code: no window titled \"$(title_of "$name")\""
    wait_until_drawn || fail "$code: the window is not drawn"
    expect_centred "$code"
    import -window "$window" "$shots/language-$name.png"
    [ "$(identify -format %wx%h "$shots/language-$name.png")" = 400x150 ] || fail "$code: screenshot is not 400x150"
    colours=$(convert "$shots/language-$name.png" -format %k info:)
    [ "$colours" -gt 20 ] || fail "$code: the screen is nearly blank ($colours colours)"
    kill "$pid"
    wait "$pid" || true
    pids=""
done
echo "twelve language screens in $shots"
