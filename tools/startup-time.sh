#!/bin/sh
# Times how long the updater and a minimal JUCE window each take from start until their window is
# mapped on the X display, alternating the two, and prints the median of each in milliseconds. With
# --wine, the Windows build's two under wine (tools/wine-run.sh --window).
# Usage: startup-time.sh [--wine] BUILD_DIR [RUNS]   (needs $DISPLAY, e.g. through tools/with-display.sh)
set -eu
launcher=""
if [ "${1:-}" = "--wine" ]; then
    shift
    launcher="$(dirname "$0")/wine-run.sh --window"
fi
build=$1
runs=${2:-20}
if [ -n "$launcher" ]; then
    updater=$build/App/Windows/QTXUpdateProgram.exe
    minimal=$build/testing/qtx-minimal-window.exe
    $launcher --prefix >/dev/null
else
    updater=$(find "$build/App/Linux/QTXUpdateProgram_artefacts" -type f -name QTXUpdateProgram -perm -u+x | head -1)
    minimal=$build/testing/qtx-minimal-window
fi
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" LANGUAGE=en

time_to_window() {   # program, window title
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    $launcher "$1" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do sleep 0.005; done
    end=$(date +%s%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$runtime/updater"; : > "$runtime/minimal"
for _ in $(seq "$runs"); do
    time_to_window "$updater" "QTXUpdateProgram|Updater Program" >> "$runtime/updater"
    time_to_window "$minimal" MinimalWindow >> "$runtime/minimal"
done
u=$(median < "$runtime/updater")
m=$(median < "$runtime/minimal")
echo "updater window: median ${u} ms over $runs starts"
echo "minimal JUCE window: median ${m} ms over $runs starts"
echo "difference: $((u - m)) ms, ratio $(echo "$u $m" | awk '{ printf "%.2f", $1 / $2 }')"
rm -rf "$runtime"
