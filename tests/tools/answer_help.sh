#!/bin/sh
# Every program a user may start answers --help: its usage on the output, nothing on the error
# output, exit status 0, and no window (there is no display to show one on).
set -eu
for program in "$@"; do
    name=$(basename "$program")
    if ! output=$(env -u WAYLAND_DISPLAY DISPLAY=:9999 timeout 60 "$program" --help 2>/tmp/answer_help.$$); then
        echo "FAIL: $name --help exits with an error: $(cat /tmp/answer_help.$$)" >&2
        rm -f /tmp/answer_help.$$
        exit 1
    fi
    errors=$(cat /tmp/answer_help.$$)
    rm -f /tmp/answer_help.$$
    echo "$output" | grep -qi "^usage: " || { echo "FAIL: $name --help prints no usage: $output" >&2; exit 1; }
    [ -z "$errors" ] || { echo "FAIL: $name --help writes to the error output: $errors" >&2; exit 1; }
done
echo "$# programs answer --help"
