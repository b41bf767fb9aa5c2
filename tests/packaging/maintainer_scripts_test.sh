#!/usr/bin/env bash
# The .deb's postinst and postrm (one script) make a running udev read its
# rules again and re-apply them to the controller's hidraw nodes alone, after
# installing and after removing; they leave udev alone when it does not run,
# when the package goes into another root, and on the other actions.
# Each case runs the script in a mount namespace of its own, with a udev
# control socket or none in /run/udev, USB devices of its own in
# /sys/bus/usb/devices, and an udevadm that writes down what it is asked.
set -euo pipefail
build=${VXM_BUILD_DIR:?VXM_BUILD_DIR must name a build folder}
script=$build/packaging/linux/deb/udev-reload.sh
[ -f "$script" ] || { echo "FAIL: $script is missing" >&2; exit 1; }
work=$(mktemp -d /tmp/vxm-maintainer-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $case_name: $*" >&2; exit 1; }

setting() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
vendor=$(printf '%04x' "$(setting VXM_VENDOR_A)")
product=$(printf '%04x' "$(setting VXM_CONTROLLER_PRODUCT)")

mkdir -p "$work/bin"
cat > "$work/bin/udevadm" <<'FAKE'
#!/bin/sh
echo "$*" >> "$UDEVADM_LOG"
FAKE
chmod +x "$work/bin/udevadm"

namespace=(unshare -m)
[ "$(id -u)" -eq 0 ] || namespace=(unshare -rm)

# run_case <udev runs: yes|no> <DPKG_ROOT> <devices: "name:vendor:product ..."> <script argument>
run_case() {
  local udev=$1 dpkg_root=$2 devices=$3 argument=$4
  : > "$work/udevadm.log"
  "${namespace[@]}" env UDEV=$udev DEVICES="$devices" LOG="$work/udevadm.log" PATH="$work/bin:$PATH" \
    SCRIPT="$script" ARGUMENT="$argument" DPKG_ROOT_FOR_CASE="$dpkg_root" sh -euc '
      mount -t tmpfs tmpfs /run
      mount -t tmpfs tmpfs /sys
      mkdir -p /sys/bus/usb/devices
      mkdir -p /run/udev
      if [ "$UDEV" = yes ]; then
        python3 -c "import socket; socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET).bind(\"/run/udev/control\")"
      fi
      for device in $DEVICES; do
        IFS=: read -r name vendor product <<EOF2
$device
EOF2
        mkdir -p "/sys/bus/usb/devices/$name"
        echo "$vendor" > "/sys/bus/usb/devices/$name/idVendor"
        echo "$product" > "/sys/bus/usb/devices/$name/idProduct"
      done
      UDEVADM_LOG=$LOG DPKG_ROOT=$DPKG_ROOT_FOR_CASE sh "$SCRIPT" "$ARGUMENT"
    ' || fail "the script failed"
}

reload="control --reload"
trigger_1_1="trigger --action=change --subsystem-match=hidraw --parent-match=/sys/bus/usb/devices/1-1"
trigger_3_2="trigger --action=change --subsystem-match=hidraw --parent-match=/sys/bus/usb/devices/3-2"
controller_and_others="1-1:$vendor:$product 1-2:$vendor:ffff 2-1:abcd:$product 3-2:$vendor:$product"

# name | udev runs | DPKG_ROOT | devices | argument | udevadm calls, ';'-separated
cases=(
  "installed, two controllers among other devices|yes||$controller_and_others|configure|$reload;$trigger_1_1;$trigger_3_2"
  "removed|yes||$controller_and_others|remove|$reload;$trigger_1_1;$trigger_3_2"
  "installed with no controller connected|yes||1-2:$vendor:ffff|configure|$reload"
  "installed where udev does not run|no||$controller_and_others|configure|"
  "installed into another root|yes|/srv/root|$controller_and_others|configure|"
  "purged after removal|yes||$controller_and_others|purge|"
  "upgraded (the old package's postrm)|yes||$controller_and_others|upgrade|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name udev dpkg_root devices argument expected <<<"$entry"
  run_case "$udev" "$dpkg_root" "$devices" "$argument"
  got=$(paste -sd';' "$work/udevadm.log")
  [ "$got" = "$expected" ] || fail "udevadm was asked '$got', not '$expected'"
done
echo "maintainer scripts: ok"
