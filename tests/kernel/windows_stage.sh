#!/bin/sh
# What the real-kernel bed runs in one boot of its guest for the Windows build, under wine: the
# command-line tool's tests against gadget controllers, then the window program's update on Xvfb
# there. Fails if either does. The tool runs in a console prefix, the window in a prefix for windows
# (tools/wine-run.sh --prefix, and with --window); the window is asked, as Windows asks before a
# log-off, by the probe PROBE.EXE.
# Called as: windows_stage.sh TOOL_PREFIX WINDOW_PREFIX TOOL_TESTS TOOL.EXE PROGRAM.EXE DEMO RESOURCES SCREENSHOTS PROBE.EXE
set -u
here=$(cd "$(dirname "$0")" && pwd)
status=0
WINEPREFIX=$1 "$3" "$4" || status=1
WINEPREFIX=$2 "$here/../../tools/with-display.sh" "$here/windows_window.sh" "$5" "$7" "$8" "$6" "$9" || status=1
exit $status
