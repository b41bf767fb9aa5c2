#!/bin/bash
# The guest's own init, run from the machine's root (read only under a RAM
# overlay): the kernel's file systems, the writable share "out" at
# /guestout, the kernel's modules and udev's rules and helpers from the
# guest folder (vxm.guest=), udev's daemon, then the job (vxm.job=, a bash
# script) with its output in /guestout/job.log and its exit code in
# /guestout/job.status; the kernel's log in /guestout/dmesg.log; power off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# devtmpfs has no links to a process's descriptors; bash's <(...) needs them.
ln -sfn /proc/self/fd /dev/fd
ln -sf /proc/self/fd/0 /dev/stdin; ln -sf /proc/self/fd/1 /dev/stdout; ln -sf /proc/self/fd/2 /dev/stderr
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mkdir -p /guestout
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 out /guestout || { echo o > /proc/sysrq-trigger; }
echo up > /guestout/booted

argument() { sed -n "s/.*vxm\\.$1=\\([^ ]*\\).*/\\1/p" /proc/cmdline; }
guest=$(argument guest)
job=$(argument job)
abi=$(cat "$guest/kernel.abi")
export VXM_GUEST=$guest

mkdir -p /lib/modules
ln -sfn "$guest/kernel/lib/modules/$abi" "/lib/modules/$abi"
for command in modprobe rmmod lsmod depmod insmod; do ln -sf "$guest/tools/bin/kmod" "/usr/local/sbin/$command"; done
ln -sf "$guest/tools/bin/udevadm" /usr/local/bin/udevadm
mkdir -p /usr/lib/udev
cp -a "$guest/tools/lib/udev/." /usr/lib/udev/

# The package's systemd-udevd is an absolute link to a udevadm the machine
# lacks: udevadm itself under that name is the daemon.
mkdir -p /run/udev
(exec -a systemd-udevd "$guest/tools/bin/udevadm" --daemon --resolve-names=never) >/dev/null 2>&1
for _ in $(seq 100); do [ -S /run/udev/control ] && break; sleep 0.1; done
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle -t 30 >/dev/null 2>&1

status=125
if [ -f "$job" ]; then
  bash "$job" > /guestout/job.log 2>&1
  status=$?
fi
echo "$status" > /guestout/job.status
dmesg > /guestout/dmesg.log 2>&1
sync
echo o > /proc/sysrq-trigger
sleep 10
