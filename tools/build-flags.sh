# Sourced by the build scripts: the compiler flags of Debian's package build (dpkg-buildflags:
# optimisation, debugging information, hardening), given as debhelper gives them to CMake, which
# reads no CPPFLAGS. Every build of the project uses them, so that a compiler cache serves the
# package's build, the tests' builds and the program's alike.
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS

# The compiler cache, when it is installed: the build trees lie in folders of their own and must not
# be told apart by that; JUCE stamps its compile time into one of its files, and the test programs
# use precompiled headers: both would keep the cache from serving otherwise equal compiles.
cache_launcher=""
if command -v ccache >/dev/null 2>&1; then
    cache_launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    CCACHE_NOHASHDIR=1
    CCACHE_BASEDIR=$(pwd)
    CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
    # debhelper gives the package's build a home folder of its own: the cache stays where it is.
    CCACHE_DIR=$(ccache -k cache_dir)
    export CCACHE_NOHASHDIR CCACHE_BASEDIR CCACHE_SLOPPINESS CCACHE_DIR
fi

# Configures the normal build tree, build/, with the tests or without them ($1: ON or OFF), and
# builds the targets that follow.
build_targets() {
    tests=$1
    shift
    # shellcheck disable=SC2086
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=None -DQTX_BUILD_TESTS="$tests" $cache_launcher >/dev/null
    cmake --build build --parallel "$(nproc)" --target "$@"
}
