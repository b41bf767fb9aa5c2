#!/usr/bin/env bash
# Lays out the guest of the lane on the real kernel in a folder of the build
# (build/guest by default): Debian's own kernel with its modules, udev, kmod
# and a static busybox, each downloaded as a package and extracted there,
# never installed on the machine; and a small initramfs that mounts the
# machine's own root read only over 9p under a RAM overlay and hands over to
# scripts/guest/guest-init.sh. Idempotent: what is there already is kept,
# the initramfs is packed again (it is small).
#
# Usage: scripts/guest/make-guest.sh [FOLDER]   prints the folder
# VXM_GUEST_KERNEL names a kernel ABI ("6.1.0-47-amd64"); by default the
# one Debian's linux-image-amd64 depends on now.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
guest=${1:-$root/build/guest}
mkdir -p "$guest"
guest=$(cd "$guest" && pwd)
cd "$guest"

# What the initramfs loads to reach the root: virtio's PCI transport and the
# 9p file system are modules in Debian's kernel. Their dependencies, and the
# order to load them in, come from the kernel's modules.dep.
boot_modules=(virtio_pci 9pnet_virtio 9p overlay)
# What the lane's job loads: a host controller that is a UDC too, the HID
# gadget function, and the host's USB HID driver. Only these and what they
# need are kept of the kernel's modules (the rest would take 400 MB).
job_modules=(dummy_hcd libcomposite usb_f_hid usbhid hid-generic)

# load_order ABI MODULE...: the modules' files below kernel/, each after
# everything it needs, each once.
load_order() {
  local dep=kernel/lib/modules/$1/modules.dep; shift
  awk -v wanted="$*" '
    { file = $1; sub(/:$/, "", file); n = split(file, parts, "/"); name = parts[n]; sub(/\.ko$/, "", name)
      path[name] = file; needs[file] = ""; for (i = NF; i >= 2; i--) needs[file] = needs[file] " " $i }
    function visit(file,   list, k, i) {
      if (file in seen) return; seen[file] = 1
      k = split(needs[file], list, " "); for (i = 1; i <= k; i++) visit(list[i])
      print file }
    END { k = split(wanted, names, " "); for (i = 1; i <= k; i++) {
            if (!(names[i] in path)) { print "no module " names[i] > "/dev/stderr"; exit 1 }
            visit(path[names[i]]) } }' "$dep"
}

kernel_abi() {
  if [ -n "${VXM_GUEST_KERNEL:-}" ]; then echo "$VXM_GUEST_KERNEL"; return; fi
  apt-cache depends linux-image-amd64 2>/dev/null \
    | sed -n 's/^ *Depends: linux-image-\([0-9][^ ]*-amd64\)$/\1/p' | head -n 1 | grep .
}

# udevd links its shared systemd library by the exact version, so it comes
# at the version of the machine's own systemd, which provides that library.
udev_package() {
  local version
  version=$(dpkg-query -W -f='${Version}' systemd 2>/dev/null) || true
  if [ -n "$version" ]; then echo "udev=$version"; else echo udev; fi
}

if [ ! -f kernel.abi ] || [ ! -f "kernel/boot/vmlinuz-$(cat kernel.abi)" ] || [ ! -f tools/bin/udevadm ]; then
  abi=$(kernel_abi) || { echo "make-guest: apt knows no linux-image-amd64 (apt-get update?)" >&2; exit 1; }
  rm -rf debs kernel tools busybox
  mkdir -p debs
  (cd debs && apt-get download "linux-image-$abi" busybox-static "$(udev_package)" kmod libkmod2) >download.log 2>&1 \
    || { echo "make-guest: apt-get download failed:" >&2; tail -n 20 download.log >&2; exit 1; }
  dpkg-deb -x debs/linux-image-"$abi"_*.deb kernel
  dpkg-deb -x debs/busybox-static_*.deb busybox
  for package in kmod libkmod2 udev; do dpkg-deb -x debs/"$package"_*.deb tools; done
  # The kernel package ships no modules.dep.
  ln -sf kmod tools/bin/depmod
  tools/bin/depmod -b "$guest/kernel" "$abi"
  kept=$(load_order "$abi" "${boot_modules[@]}" "${job_modules[@]}") || exit 1
  (cd "kernel/lib/modules/$abi" && find kernel -name '*.ko' | grep -vxF "$kept" | xargs rm -f)
  rm -rf kernel/usr/lib/firmware kernel/usr/share
  tools/bin/depmod -b "$guest/kernel" "$abi"
  rm -rf debs
  echo "$abi" > kernel.abi
fi
abi=$(cat kernel.abi)

rm -rf initramfs
mkdir -p initramfs/bin initramfs/modules initramfs/proc initramfs/sys initramfs/dev \
         initramfs/lower initramfs/upper initramfs/root
cp busybox/bin/busybox initramfs/bin/
order=$(load_order "$abi" "${boot_modules[@]}")
for module in $order; do cp "kernel/lib/modules/$abi/$module" initramfs/modules/; done
for module in $order; do basename "$module"; done > initramfs/modules/order
cp "$here/initramfs-init" initramfs/init
chmod +x initramfs/init
(cd initramfs && find . | cpio -o -H newc 2>/dev/null | gzip -1 > ../initrd.gz.part)
mv initrd.gz.part initrd.gz
rm -rf initramfs
echo "$guest"
