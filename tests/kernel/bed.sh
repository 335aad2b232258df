#!/bin/sh
# The real-kernel bed: runs COMMAND as the first process of a QEMU guest that boots Debian's own
# kernel (the one linux-image-amd64 points to), with N USB buses of dummy_hcd on which the tests plug
# controllers as USB gadgets, and the host's root filesystem (read-only, under a tmpfs that takes the
# guest's writes): every program and library of the host, and this checkout, at the same paths.
# Prints what the guest printed, and exits with COMMAND's exit status; a guest that does not finish
# within its limit fails, saying so, with the console's tail.
#
# The kernel is fetched with apt-get download and unpacked into a cache ($QTX_KERNEL_CACHE, else
# ~/.cache/qtx-kernel-bed), never installed. The guest runs under QEMU's TCG: no KVM is needed, and
# none is used (on these machines a guest under KVM hangs in its early boot).
#
# Usage: tests/kernel/bed.sh [--buses N] [--timeout SECONDS] [--share FOLDER] COMMAND [ARGUMENTS...]
# (COMMAND runs in the current folder, as the guest's root. FOLDER, made if need be, is the one the
# guest writes into the host's: at the same path, for what is to outlive the guest, screenshots say.)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=${QTX_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qtx-kernel-bed}
buses=1
limit=300
share=""

while [ $# -gt 0 ]; do
    case $1 in
        --buses) buses=$2; shift 2 ;;
        --timeout) limit=$2; shift 2 ;;
        --share) mkdir -p "$2"; share=$(cd "$2" && pwd); shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--buses N] [--timeout SECONDS] [--share FOLDER] COMMAND [ARGUMENTS...]" >&2; exit 2; }

for tool in qemu-system-x86_64 busybox cpio depmod modprobe apt-get dpkg; do
    command -v "$tool" >/dev/null 2>&1 || PATH=$PATH:/sbin:/usr/sbin
    command -v "$tool" >/dev/null 2>&1 || { echo "qtx-bed: $tool is missing (tools/install-deps.sh test installs it)" >&2; exit 2; }
done

# The kernel, unpacked once into the cache.
package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
[ -n "$package" ] || { echo "qtx-bed: apt knows no linux-image-amd64" >&2; exit 2; }
version=${package#linux-image-}
tree=$cache/$version

if [ ! -f "$tree/boot/vmlinuz-$version" ]; then
    mkdir -p "$cache/download"
    rm -rf "$tree.part" "$cache/download/"*.deb
    (cd "$cache/download" && apt-get download -q "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
    deb=$(ls "$cache/download/${package}_"*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || { echo "qtx-bed: the kernel package $package could not be downloaded" >&2; exit 2; }
    dpkg -x "$deb" "$tree.part"
    depmod -b "$tree.part" "$version"
    mv "$tree.part" "$tree"
    rm -f "$deb"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The initramfs: busybox, the modules in the order they load, its /init and where the guest script is.
mkdir -p "$work/initramfs/bin" "$work/initramfs/modules"
cp "$(command -v busybox)" "$work/initramfs/bin/busybox"
for module in virtio_pci 9pnet_virtio 9p overlay configfs udc-core libcomposite usb_f_hid hid hid-generic usbhid dummy_hcd; do
    modprobe -d "$tree" -S "$version" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' | while read -r file; do
    cp "$file" "$work/initramfs/modules/"
    basename "$file" >> "$work/initramfs/modules.order"
done
cp "$here/initramfs-init" "$work/initramfs/init"
echo "$here/guest.sh" > "$work/initramfs/guest-script"
(cd "$work/initramfs" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/initramfs.gz"

encode() { printf '%s' "$1" | base64 -w 0; }

# The console without the firmware's screen control and banner; with `live`, up to the command's
# exit status (what the guest prints while it powers off is of no interest).
readable() {
    sed -n -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e 's/\x1bc//g' -e '/^SeaBIOS\|^Booting from ROM\|^$/d' -e 'p' \
        ${1:+-e '/^qtx-bed: exit [0-9]*$/q'}
}
command=$(for argument in "$@"; do printf "'%s' " "$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")"; done)

shared=""
[ -z "$share" ] || shared="-fsdev local,id=shared,path=$share,security_model=none,multidevs=remap -device virtio-9p-pci,fsdev=shared,mount_tag=shared"

# TCG needs no /dev/kvm; two processors, as the host has. The console comes as it goes.
{
    ended=0
    # shellcheck disable=SC2086
    timeout --kill-after=10 "$limit" qemu-system-x86_64 -accel tcg -m 2048 -smp 2 -nographic -no-reboot -nic none \
        -kernel "$tree/boot/vmlinuz-$version" -initrd "$work/initramfs.gz" \
        -append "console=ttyS0 quiet loglevel=3 panic=-1 qtx.buses=$buses qtx.run=$(encode "$command") qtx.cwd=$(encode "$(pwd)") qtx.share=$(encode "$share")" \
        -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot $shared < /dev/null || ended=$?
    echo "$ended" > "$work/qemu-status"
} 2>&1 | tr -d '\r' | tee "$work/console" | readable live

if [ "$(cat "$work/qemu-status")" -eq 124 ] || [ "$(cat "$work/qemu-status")" -eq 137 ]; then
    echo "qtx-bed: the guest did not finish within $limit s; its console ended with:" >&2
    readable < "$work/console" | tail -n 30 >&2
    exit 1
fi

status=$(sed -n 's/^qtx-bed: exit \([0-9]*\)$/\1/p' "$work/console" | tail -1)
[ -n "$status" ] || { echo "qtx-bed: the guest ended without telling how its command ended" >&2; exit 1; }
exit "$status"
