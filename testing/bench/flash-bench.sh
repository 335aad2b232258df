#!/bin/sh
# A bench's updates, timed: qtx-updtool flash --all against 1 and then 8 controllers that
# umockdev-run plays from scripts, each answering every command 1 ms after it, as a full-speed USB
# endpoint paces a real controller, the two counts taking turns. Prints, for each count, the median
# wall time of RUNS runs and the tool's CPU time (user + system) per controller; then the ratio of
# the two wall times, and the median of each turn's ratio.
#
# Usage: testing/bench/flash-bench.sh [BUILD_FOLDER [RUNS [PAYLOAD_BYTES]]]   (after a build of the
# tools: cmake --build build --target qtx-updtool qtx-bench-scripts)
set -eu
build=${1:-build}
runs=${2:-5}
payload=${3:-120000}
tool=$(cd "$build/App/Tool" && pwd)/qtx-updtool
scripts=$build/testing/qtx-bench-scripts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three sections of known bytes, firmware 1.02.
for section in 1 2 3; do head -c $((payload / 6 * section)) /dev/zero | tr '\0' "$section" > "$work/payload$section"; done
"$tool" pack --version 102 "$work/QTX-44_UP.upd" "$work/payload1" "$work/payload2" "$work/payload3" > /dev/null

# No bus of this machine's is asked to hold anything off.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/qtx-bench DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qtx-bench

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The bench for COUNT controllers: its device file, scripts and umockdev-run's options.
prepare() {
    mkdir "$work/$1"
    "$scripts" "$work/QTX-44_UP.upd" "$1" "$work/$1"
    index=0
    options=""
    while [ "$index" -lt "$1" ]; do
        options="$options -s /dev/hidraw$index=$work/$1/hidraw$index.script"
        index=$((index + 1))
    done
    echo "$options" > "$work/$1/options"
}

# One run with COUNT controllers; bash's time keyword reports the tool's own times, without
# umockdev-run's replay.
run() {
    # shellcheck disable=SC2046
    umockdev-run -d "$work/$1/bench.umockdev" $(cat "$work/$1/options") -- bash -c \
        'TIMEFORMAT="%R %U %S"; { time "$0" flash --all "$1" > "$2.out" 2> "$2.err"; } 2>> "$2.times"' \
        "$tool" "$work/QTX-44_UP.upd" "$work/$1/run" \
        || { echo "flash-bench: the run with $1 controllers failed:" >&2; cat "$work/$1/run.err" >&2; exit 1; }
    [ "$(grep -c ' complete ' "$work/$1/run.out")" -eq "$1" ] \
        || { echo "flash-bench: not every update completed:" >&2; cat "$work/$1/run.out" >&2; exit 1; }
}

prepare 1
prepare 8

# The two benches take turns, so that a machine whose speed drifts meanwhile weighs on both alike.
turn=1
while [ "$turn" -le "$runs" ]; do
    run 1
    run 8
    turn=$((turn + 1))
done

for count in 1 8; do
    wall=$(cut -d' ' -f1 "$work/$count/run.times" | median)
    cpu=$(awk -v n="$count" '{ printf "%.3f\n", ($2 + $3) / n }' "$work/$count/run.times" | median)
    echo "$count controller(s), $payload bytes each: wall $wall s (median of $runs), CPU $cpu s per controller"
    eval "wall$count=$wall"
done

# shellcheck disable=SC2154
awk -v one="$wall1" -v eight="$wall8" 'BEGIN { printf "ratio of the median wall times, 8 to 1: %.3f (goal: at most 1.25)\n", eight / one }'
# Each turn's two runs side by side, which a drifting machine disturbs least.
ratio=$(paste -d' ' "$work/1/run.times" "$work/8/run.times" | awk '{ printf "%.3f\n", $4 / $1 }' | median)
echo "median of the turns' ratios, 8 to 1: $ratio"
