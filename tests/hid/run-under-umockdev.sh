#!/bin/sh
# Runs a test program with umockdev's preloaded library, which lets the program's own testbed take
# the place of /sys and /dev. Sanitizer options given from outside are kept; two are added:
# - AddressSanitizer, when it is built in, insists on its library coming first and would refuse to
#   start; the preloaded library before it does no harm, so that check is switched off.
# - ThreadSanitizer is told which reports come from inside umockdev and GLib (see the file).
here=$(cd "$(dirname "$0")" && pwd)
ASAN_OPTIONS="verify_asan_link_order=0:${ASAN_OPTIONS:-}"
TSAN_OPTIONS="suppressions=$here/tsan-suppressions.txt:${TSAN_OPTIONS:-}"
export ASAN_OPTIONS TSAN_OPTIONS
exec umockdev-wrapper "$@"
