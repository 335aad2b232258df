#!/bin/sh
# What a wait for a controller costs a laptop's battery: `qtx-updtool flash --wait SECONDS` with no
# controller that could be taken, and the context switches of its run (all its threads, voluntary
# and not), as the kernel counts them. A loop that polls makes about a thousand a second; a wait that
# sleeps until something happens, a handful in all.
#
# Usage: testing/bench/idle-wait.sh [BUILD_FOLDER [SECONDS [FLASH_OPTIONS...]]], such as
# `testing/bench/idle-wait.sh build 10 --all` for a bench's wait (after a build of qtx-updtool; with no
# QTX-44 plugged in, or under tests/hid/run-under-umockdev.sh for an empty emulated bus)
set -eu
build=${1:-build}
seconds=${2:-10}
shift $(( $# < 2 ? $# : 2 ))
tool=$build/App/Tool/qtx-updtool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'payload' > "$work/payload"
"$tool" pack --version 102 "$work/QTX-44_UP.upd" "$work/payload" "$work/payload" "$work/payload" > /dev/null

python3 - "$tool" "$seconds" "$work/QTX-44_UP.upd" "$@" <<'SCRIPT'
import os, subprocess, sys, time
tool, seconds, file = sys.argv[1:4]
options = sys.argv[4:]
started = time.monotonic()
child = subprocess.Popen ([tool, "flash", "--wait", seconds] + options + [file], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4 (child.pid, 0)
print ("flash --wait %s%s: exit %d after %.1f s; context switches: %d voluntary, %d involuntary, %d in all"
       % (seconds, "".join (" " + option for option in options), os.waitstatus_to_exitcode (status), time.monotonic() - started,
          usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_nvcsw + usage.ru_nivcsw))
SCRIPT
