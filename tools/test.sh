#!/bin/sh
# Installs what the tests need, builds everything and runs every test: first the normal build
# (with the tests that open real windows on a headless X display), then the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and with ThreadSanitizer; last a short run of
# the update-file fuzzer, which only clang can build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh test

jobs=$(nproc)
# ccache keeps the build trees warm across runs and clones when it is installed.
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi

build_and_test() {
    directory=$1; shift
    # shellcheck disable=SC2086
    cmake -S . -B "$directory" -G Ninja -DQTX_BUILD_TESTS=ON $launcher "$@" >/dev/null
    cmake --build "$directory" --parallel "$jobs"
    ./tools/with-display.sh ctest --test-dir "$directory" --output-on-failure --parallel "$jobs"
}

build_and_test build
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/tools/lsan-suppressions.txt:print_suppressions=0"
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug "-DQTX_SANITIZE=address,undefined"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build_and_test build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQTX_SANITIZE=thread

# Only the fuzzer and its seed writer are built here: JUCE is not compiled a fourth time.
# shellcheck disable=SC2086
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $launcher >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target qtx-updfile-fuzzer qtx-updfile-seeds
ctest --test-dir build-fuzz -R '^fuzz\.' --output-on-failure
echo "All tests passed."
