#!/bin/sh
# An update on a loaded machine: qtx-updtool flash against the demo's emulated QTX-44 (its replies
# paced as a controller writing flash), with the program's own time-outs, once on an idle machine
# and once under `stress-ng --cpu 4 --io 2 --vm 1 --vm-bytes 1G`. Prints each run's time and
# outcome. Installs stress-ng with apt-get when it is missing (sudo when not root).
#
# Usage: testing/bench/loaded-flash.sh [BUILD_FOLDER]   (after a build of qtx-updtool and qtx-demo)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
stress=""
cleanup() {
    [ -z "$stress" ] || kill "$stress" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if ! command -v stress-ng >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get install -y -q --no-install-recommends stress-ng > /dev/null
fi

# No bus of this machine's is asked to hold anything off.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/qtx-bench DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qtx-bench

flash() {
    started=$(date +%s%N)
    status=0
    "$root/tests/hid/run-under-umockdev.sh" "$build/testing/qtx-demo" "$build/App/Tool/qtx-updtool" flash QTX-44_UP.upd \
        > "$work/$1.out" 2>&1 || status=$?
    took=$(( ($(date +%s%N) - started) / 1000000 ))
    outcome=$(grep -Eo '(complete|failed|stopped)  [0-9]+:[0-9]+' "$work/$1.out" | head -1 || true)
    firmware=$(grep -c "^controller firmware: exactly the update file's" "$work/$1.out" || true)
    echo "$1: exit $status after $took ms; outcome: ${outcome:-none}; firmware exact: $([ "$firmware" = 1 ] && echo yes || echo no)"
    [ "$status" -eq 0 ] || tail -5 "$work/$1.out"
}

flash idle

stress-ng --cpu 4 --io 2 --vm 1 --vm-bytes 1G --timeout 600s --quiet &
stress=$!
# The load is on once its eight workers run.
. "$root/tools/wait-until.sh"
workers_run() { [ "$(pgrep -c -P "$stress")" -ge 7 ]; }
wait_until 30 workers_run || { echo "loaded-flash: stress-ng did not start its workers" >&2; exit 1; }
uptime
flash loaded
uptime
