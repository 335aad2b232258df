#!/bin/sh
# Builds libpng and libjpeg-turbo for 64-bit Windows from Debian's own source packages, as static
# libraries, once per machine, and prints the folder that holds them (include/ and lib/). JUCE's
# graphics for Windows need both, and Debian packages neither for mingw-w64. The build of the
# Windows tree calls this when it is configured.
#
# The sources come through apt with a private state under the cache: the source entry is made from
# the machine's own apt entry each time, and the system's apt setup is neither read for its state
# nor changed. The libraries are kept under a folder named after the two source versions, so that
# a later configure, or another clone on the machine, takes them as they are.
#
# Usage: tools/windows-deps.sh TOOLCHAIN_FILE
set -eu
toolchain=$(realpath "$1")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/qtx-windows-deps
apt_state=$cache/apt
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9

options="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$apt_state/parts \
-o Dir::State::Lists=$apt_state/lists -o Dir::Cache=$apt_state/cache -o Dir::State::status=/dev/null"
# apt fetches as its own user, who may not reach root's cache.
[ "$(id -u)" -ne 0 ] || options="$options -o APT::Sandbox::User=root"

# The source entry: the machine's binary entry, for sources.
source_entry() {
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt_state/parts/debian-src.sources"
    elif [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > "$apt_state/parts/debian-src.list"
    else
        echo "windows-deps: no apt entry on this machine to take the sources from" >&2
        exit 2
    fi
}

# The package lists are looked at again once a day: the versions, and so the cache's folder, follow
# Debian's security updates. Without the network, the libraries built last serve.
if [ -z "$(find "$apt_state/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null)" ]; then
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/parts"
    rm -f "$apt_state"/parts/*
    source_entry
    # shellcheck disable=SC2086
    if ! apt-get $options -q update >&2; then
        last=$(find "$cache" -maxdepth 2 -name complete -printf '%T@ %h\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
        [ -n "$last" ] || { echo "windows-deps: apt could not fetch the package lists" >&2; exit 2; }
        echo "windows-deps: apt could not fetch the package lists; the libraries built last serve" >&2
        echo "$last"
        exit 0
    fi
fi

# The version of a source package as apt would fetch it: from its .dsc file's name.
version_of() {
    # shellcheck disable=SC2086
    apt-get $options source --print-uris "$1" 2>/dev/null | sed -n "s/.* $1_\(.*\)\.dsc .*/\1/p" | head -n 1
}
png_version=$(version_of libpng1.6)
jpeg_version=$(version_of libjpeg-turbo)
if [ -z "$png_version" ] || [ -z "$jpeg_version" ]; then
    echo "windows-deps: apt names no libpng1.6 or libjpeg-turbo source" >&2
    exit 2
fi
prefix=$cache/libpng1.6_${png_version}-libjpeg-turbo_${jpeg_version}
if [ -f "$prefix/complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qtx-windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
(
    cd "$work"
    # shellcheck disable=SC2086
    apt-get $options -q source --download-only libpng1.6 libjpeg-turbo
    # apt has checked the files against the signed release files; dpkg-source finds no keyring.
    for dsc in ./*.dsc; do dpkg-source --no-check -x "$dsc"; done
    # The toolchain looks for libraries in mingw's own folder: zlib there, and what is built here.
    build() {
        name=$1; shift
        cmake -S "$name"-* -B "build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
        cmake --build "build-$name"
        cmake --install "build-$name"
    }
    build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_USE_STATIC_LIBS=ON -Dld-version-script=OFF
    build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON \
        -DCMAKE_ASM_NASM_COMPILER="$(command -v nasm)"
    # JUCE asks for the library's internals; Debian's own -dev package ships them too.
    cp libjpeg-turbo-*/jpegint.h "$prefix/include/"
) >"$work/log" 2>&1 || { tail -n 40 "$work/log" >&2; echo "windows-deps: the build failed" >&2; exit 1; }
touch "$prefix/complete"
echo "$prefix"
