#!/bin/sh
# The guest's first process in the real-kernel bed, on the host's root filesystem: mounts what a
# system has (and the host's folder shared for writing, qtx.share=), starts udev, runs the command the
# host gave on the kernel command line (base64, as qtx.run=) in the folder it gave (qtx.cwd=), tells
# its exit status and powers the guest off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb

# /tmp stays the host's, under the overlay that takes the guest's writes: the checkout and its build
# may be there.
mount -t tmpfs -o mode=755 tmpfs /run
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t configfs configfs /sys/kernel/config
echo 1 > /proc/sys/kernel/sysrq
hostname qtx-bed

command="" folder=/ share=""
for argument in $(cat /proc/cmdline); do
    case $argument in
        qtx.run=*) command=$(printf '%s' "${argument#qtx.run=}" | base64 -d) ;;
        qtx.cwd=*) folder=$(printf '%s' "${argument#qtx.cwd=}" | base64 -d) ;;
        qtx.share=*) share=$(printf '%s' "${argument#qtx.share=}" | base64 -d) ;;
    esac
done

# The host's folder that the guest writes into, at its own path.
[ -z "$share" ] || mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 shared "$share"

/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle --timeout=30

cd "$folder" && sh -c "$command"
status=$?
echo "qtx-bed: exit $status"
sync
echo o > /proc/sysrq-trigger
# The first process may not end (the kernel would panic): it waits here for the power to go.
while :; do sleep 3600; done
