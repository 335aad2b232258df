#!/bin/sh
# Installs what the tests need, builds and runs every test: first the normal build with all of them
# (the real program in windows on a headless X display with a window manager among them) and the
# Debian package's checks, then the test programs built again with AddressSanitizer +
# UndefinedBehaviorSanitizer, and those that start a second thread with ThreadSanitizer; then the
# portable core's tests and the command-line tool built for Windows and run under wine (the tool
# against a real kernel's controllers); last a short run of each fuzzer, which
# only clang can build. Every build takes the package's compiler
# flags and JUCE is compiled alike in the gcc builds, so that ccache compiles it once for them and
# once for clang's.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./tools/install-deps.sh test
. ./tools/build-flags.sh

jobs=$(nproc)

configure() {
    directory=$1; shift
    # shellcheck disable=SC2086
    cmake -S . -B "$directory" -G Ninja -DCMAKE_BUILD_TYPE=None -DQTX_BUILD_TESTS=ON $cache_launcher "$@" >/dev/null
}

configure build
cmake --build build --parallel "$jobs"
./tools/with-display.sh ctest --test-dir build --output-on-failure --parallel "$jobs"
./tools/with-display.sh ./tests/package/check.sh build/App/Tool/qtx-updtool

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/tools/lsan-suppressions.txt:print_suppressions=0"
configure build-asan "-DQTX_SANITIZE=address,undefined"
cmake --build build-asan --parallel "$jobs" --target test_programs
ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
configure build-tsan -DQTX_SANITIZE=thread
cmake --build build-tsan --parallel "$jobs" --target test_programs
ctest --test-dir build-tsan --output-on-failure --parallel "$jobs"

# The portable core and its tests, built for 64-bit Windows and run under wine. Debian's package
# flags are for its Linux package (mingw's linker knows no -z relro): this build goes without them.
# shellcheck disable=SC2086
env -u CFLAGS -u CXXFLAGS -u LDFLAGS cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    $cache_launcher >/dev/null
cmake --build build-windows --parallel "$jobs"
ctest --test-dir build-windows --output-on-failure --parallel "$jobs"
# The Windows builds against controllers on a real kernel, under wine in the real-kernel bed's
# guest, in the prefixes made here: the command-line tool's tests, then an update in the window
# program's window; then the Windows release, signed, installed and uninstalled under wine in a
# prefix of its own.
./tests/kernel/bed.sh --buses 2 --timeout 2400 --share build-windows/screenshots/kernel \
    ./tests/kernel/windows_stage.sh "$(./tools/wine-run.sh --prefix)" "$(./tools/wine-run.sh --window --prefix)" \
    build/tests/kernel/windows_tool_tests "$root/build-windows/App/Tool/qtx-updtool.exe" \
    "$root/build-windows/App/Windows/QTXUpdateProgram.exe" "$root/build/testing/qtx-demo" "$root/App/Binary" \
    "$root/build-windows/screenshots/kernel" "$root/build-windows/testing/qtx-endsession-probe.exe"
./tests/windows/installer.sh build-windows

# Only the fuzzers and their seed writers are built here, and JUCE with clang for the accessibility
# bridge's, which answers for a window on the X display.
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=None $cache_launcher >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target fuzzers
./tools/with-display.sh ctest --test-dir build-fuzz -R '^fuzz\.' --output-on-failure
echo "All tests passed."
