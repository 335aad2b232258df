#!/bin/sh
# Installs what the tests need, builds and runs every test: first the normal build with all of them
# (the real program in windows on a headless X display with a window manager among them), then the
# test programs built again with AddressSanitizer + UndefinedBehaviorSanitizer, and those that start
# a second thread with ThreadSanitizer; last a short run of the update-file fuzzer, which only clang
# can build. JUCE is compiled alike in every tree, so that ccache compiles it once for all three.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh test

jobs=$(nproc)
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    # The trees lie in folders of their own: the cache must not tell their objects apart by that.
    # JUCE stamps its compile time into juce_core, and the test programs use precompiled headers:
    # both would keep the cache from serving otherwise equal compiles.
    export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
fi

configure() {
    directory=$1; shift
    # shellcheck disable=SC2086
    cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQTX_BUILD_TESTS=ON $launcher "$@" >/dev/null
}

configure build
cmake --build build --parallel "$jobs"
./tools/with-display.sh ctest --test-dir build --output-on-failure --parallel "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/tools/lsan-suppressions.txt:print_suppressions=0"
configure build-asan "-DQTX_SANITIZE=address,undefined"
cmake --build build-asan --parallel "$jobs" --target test_programs
ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
configure build-tsan -DQTX_SANITIZE=thread
cmake --build build-tsan --parallel "$jobs" --target test_programs
ctest --test-dir build-tsan --output-on-failure --parallel "$jobs"

# Only the fuzzer and its seed writer are built here: JUCE is not compiled a fourth time.
# shellcheck disable=SC2086
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $launcher >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target qtx-updfile-fuzzer qtx-updfile-seeds
ctest --test-dir build-fuzz -R '^fuzz\.' --output-on-failure
echo "All tests passed."
