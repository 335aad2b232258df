#!/bin/sh
# Runs the real-window and device tests beside each of three loads that a busy machine brings, a few
# rounds each, and prints the time of every round: two cores of arithmetic (stress-ng's cpu); a
# QEMU guest of the real-kernel bed that reads the host's files over and over (one core busy, many
# file reads); and arithmetic, disk writes, memory pressure and context switches together.
#
# Usage: tools/test-under-load.sh [BUILD [ROUNDS [LOAD...]]]   (BUILD defaults to build, ROUNDS to 3;
# LOAD is cpu, guest or mixed, all three by default). Exits non-zero if any round failed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
if [ $# -gt 2 ]; then shift 2; else set -- cpu guest mixed; fi

command -v stress-ng >/dev/null 2>&1 || { echo "test-under-load: stress-ng is missing (tools/install-deps.sh test installs it)" >&2; exit 2; }
scratch=$(mktemp -d)
loader=""
# The whole session: `timeout`, which runs the guest, takes a process group of its own.
stop_load() {
    [ -z "$loader" ] || pkill -KILL -s "$loader" 2>/dev/null || true
    [ -z "$loader" ] || wait "$loader" 2>/dev/null || true
    loader=""
}
trap 'stop_load; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

# Each load runs in a session of its own, so that it stops whole.
start_load() {
    case $1 in
        cpu) setsid stress-ng --cpu 2 --temp-path "$scratch" >/dev/null 2>&1 & loader=$! ;;
        mixed) setsid stress-ng --cpu 2 --io 2 --vm 1 --vm-bytes 1G --switch 1 --temp-path "$scratch" >/dev/null 2>&1 & loader=$! ;;
        guest)
            setsid "$root/tests/kernel/bed.sh" --timeout 86400 sh -c \
                'while :; do find /usr/lib /usr/share -type f -size -4M -print0 2>/dev/null | xargs -0 cat >/dev/null 2>&1; done' \
                >/dev/null 2>&1 & loader=$! ;;
        *) echo "test-under-load: no load named $1 (cpu, guest, mixed)" >&2; exit 2 ;;
    esac
}

failed=0
for load in "$@"; do
    start_load "$load"
    round=1
    while [ "$round" -le "$rounds" ]; do
        began=$(date +%s)
        outcome=passed
        "$root/tools/with-display.sh" ctest --test-dir "$build" -R '^(window|device|hid)' --output-on-failure \
            --parallel "$(nproc)" > "$scratch/round.log" 2>&1 || outcome=FAILED
        echo "load $load, round $round: $outcome in $(( $(date +%s) - began )) s"
        if [ "$outcome" = FAILED ]; then
            failed=1
            kept=${TMPDIR:-/tmp}/test-under-load-$load-$round.log
            cp "$scratch/round.log" "$kept"
            grep -E "FAIL|Failure|Failed|\*\*\*|Timeout" "$scratch/round.log" | sed 's/^/    /' | head -n 40
            echo "    (the whole output: $kept)"
        fi
        round=$((round + 1))
    done
    stop_load
done
exit $failed
