#!/bin/sh
# Installs the Debian 12 packages the updater needs to build and run ("run"), to build its Debian
# package ("package"), or to run all its tests, the package's checks among them ("test").
# Uses sudo when not root.
set -eu

runtime="cmake ninja-build g++ pkg-config dpkg-dev juce-modules-source libudev-dev libsystemd-dev \
libfontconfig-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev \
libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev \
fonts-dejavu-core fonts-liberation2 fonts-noto-cjk"
packaging="debhelper fakeroot lintian desktop-file-utils appstream"
testing="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev \
xvfb xauth openbox xsettingsd xdotool wmctrl x11-utils imagemagick procps \
umockdev libumockdev-dev python3 python3-dbusmock dbus-daemon dbus-bin ccache \
at-spi2-core python3-pyatspi libglib2.0-bin orca \
qemu-system-x86 busybox-static cpio udev kmod stress-ng mutter xwayland \
kwin-x11 kwin-wayland kwin-style-breeze x11-xserver-utils \
googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nasm locales \
nsis osslsigncode openssl zip unzip"

case "${1:-run}" in
    run) wanted=$runtime ;;
    package) wanted="$runtime $packaging" ;;
    test) wanted="$runtime $packaging $testing" ;;
    *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac

missing=""
for package in $wanted; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
