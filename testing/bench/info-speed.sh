#!/bin/sh
# The update file's check against md5sum, side by side: `qtx-updtool info` and `md5sum` on the
# largest valid update file (16 MiB - 1 of payload), taking turns, RUNS times each, the file in the
# page cache. Prints the median wall, user and system times of each and the ratio of the walls.
#
# Usage: testing/bench/info-speed.sh [BUILD_FOLDER [RUNS]]   (after a build of qtx-updtool)
set -eu
build=${1:-build}
runs=${2:-15}
tool=$build/App/Tool/qtx-updtool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three payloads that fill the 24 bits a size may take: 16777215 bytes in all.
head -c 5592405 /dev/urandom > "$work/one"
head -c 5592405 /dev/urandom > "$work/two"
head -c 5592405 /dev/urandom > "$work/three"
"$tool" pack --version 102 "$work/QTX-44_UP.upd" "$work/one" "$work/two" "$work/three" > /dev/null
"$tool" info "$work/QTX-44_UP.upd" | grep -qx valid || { echo "info-speed: the file is not valid" >&2; exit 1; }
md5sum "$work/QTX-44_UP.upd" > /dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# bash's time keyword: wall, user and system seconds of the command alone.
timed() { bash -c 'TIMEFORMAT="%R %U %S"; { time "$@" > /dev/null; } 2>&1' _ "$@"; }

turn=1
while [ "$turn" -le "$runs" ]; do
    timed "$tool" info "$work/QTX-44_UP.upd" >> "$work/info.times"
    timed md5sum "$work/QTX-44_UP.upd" >> "$work/md5sum.times"
    turn=$((turn + 1))
done

for what in info md5sum; do
    wall=$(cut -d' ' -f1 "$work/$what.times" | median)
    user=$(cut -d' ' -f2 "$work/$what.times" | median)
    system=$(cut -d' ' -f3 "$work/$what.times" | median)
    printf '%-7s wall %s s, user %s s, system %s s (medians of %s)\n' "$what" "$wall" "$user" "$system" "$runs"
    eval "wall_$what=$wall"
done

# shellcheck disable=SC2154
awk -v a="$wall_info" -v b="$wall_md5sum" 'BEGIN { printf "qtx-updtool info takes %.2f x the time of md5sum (goal: at most 1)\n", a / b }'
