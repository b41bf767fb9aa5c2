#!/usr/bin/env bash
# Boots the guest of make-guest.sh once and runs a job in it: a bash script
# that the guest reads from the machine's root, as it reads everything.
# OUT, a folder the guest writes through a second 9p share, then holds
# job.log (the job's output), job.status (its exit code), dmesg.log (the
# kernel's log at the end) and console.log (the serial console).
#
# KVM first, when /dev/kvm is there: on some machines a KVM guest hangs right
# after the firmware, so one that has not reached its init within
# GUEST_KVM_BOOT_SECONDS is stopped and the guest boots again under TCG.
#
# Usage: scripts/guest/boot-guest.sh GUEST JOB OUT
#   GUEST_CPUS (default: up to 4 of this machine's), GUEST_MEMORY_MB (3072),
#   GUEST_TCG_CPU (the emulated CPU model, max,smap=off),
#   GUEST_SECONDS (the whole run's bound, 1800), GUEST_ACCEL=tcg skips KVM.
# Exits with the job's code; 124 when the guest ran out of time, 125 when it
# never ran the job.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
guest=${1:?usage: boot-guest.sh GUEST JOB OUT}
job=${2:?usage: boot-guest.sh GUEST JOB OUT}
out=${3:?usage: boot-guest.sh GUEST JOB OUT}
GUEST_KVM_BOOT_SECONDS=${GUEST_KVM_BOOT_SECONDS:-15}
GUEST_SECONDS=${GUEST_SECONDS:-1800}
cpus=${GUEST_CPUS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}

command -v qemu-system-x86_64 >/dev/null \
  || { echo "boot-guest: qemu-system-x86_64 is missing: no guest can boot (VXM_GUEST_LANE=1 scripts/setup.sh)" >&2; exit 125; }
abi=$(cat "$guest/kernel.abi" 2>/dev/null) && [ -f "$guest/initrd.gz" ] \
  || { echo "boot-guest: $guest is no guest folder (scripts/guest/make-guest.sh)" >&2; exit 125; }
for path in "$here" "$guest" "$job" "$out"; do
  case $path in *[[:space:]]*) echo "boot-guest: a path with blanks cannot go on the kernel's command line: $path" >&2; exit 125;; esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
guest=$(cd "$guest" && pwd)
job=$(cd "$(dirname "$job")" && pwd)/$(basename "$job")

qemu_pid=
stop_qemu() { [ -z "$qemu_pid" ] || { kill "$qemu_pid" 2>/dev/null; wait "$qemu_pid" 2>/dev/null; qemu_pid=; }; }
trap stop_qemu EXIT
trap 'exit 143' TERM INT HUP

# boot ACCEL: starts the guest in the background; qemu_pid is its process.
boot() {
  local accel
  case $1 in
    kvm) accel=(-enable-kvm -cpu host);;
    # Without SMAP: QEMU 7.2's emulation takes Wine's iretq in user mode for
    # a supervisor access to the user stack, and the guest's kernel oopses.
    tcg) accel=(-accel tcg,thread=multi -cpu "${GUEST_TCG_CPU:-max,smap=off}");;
  esac
  rm -f "$out/booted" "$out/job.log" "$out/job.status" "$out/dmesg.log"
  qemu-system-x86_64 "${accel[@]}" -m "${GUEST_MEMORY_MB:-3072}" -smp "$cpus" -nographic -no-reboot -nic none \
    -kernel "$guest/kernel/boot/vmlinuz-$abi" -initrd "$guest/initrd.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 edd=off vxm.init=$here/guest-init.sh vxm.guest=$guest vxm.job=$job" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$out,mount_tag=out,security_model=none,multidevs=remap" \
    </dev/null >"$out/console.log" 2>&1 &
  qemu_pid=$!
}

# wait_for SECONDS FILE: true once FILE is there; false when the guest ended
# or the time ran out first.
wait_for() {
  local deadline=$(( $(date +%s) + $1 ))
  until [ -f "$2" ]; do
    kill -0 "$qemu_pid" 2>/dev/null || return 1
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}

started=$(date +%s)
accel=tcg
if [ "${GUEST_ACCEL:-}" != tcg ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  boot kvm
  if wait_for "$GUEST_KVM_BOOT_SECONDS" "$out/booted"; then
    accel=kvm
  else
    echo "boot-guest: no init under KVM within ${GUEST_KVM_BOOT_SECONDS} s; booting under TCG" >&2
    stop_qemu
  fi
fi
[ -n "$qemu_pid" ] || boot tcg
echo "boot-guest: $accel, $cpus CPUs, kernel $abi" >&2
wait_for "$GUEST_SECONDS" "$out/job.status"
# Once the job has ended the guest writes its log and powers off.
deadline=$(( started + GUEST_SECONDS + 60 ))
while kill -0 "$qemu_pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.5; done
stop_qemu
echo "boot-guest: $(( $(date +%s) - started )) s from start to power-off" >&2
if [ ! -f "$out/booted" ]; then
  echo "boot-guest: the guest never reached its init; its console:" >&2; tail -n 30 "$out/console.log" >&2; exit 125
fi
[ -f "$out/job.status" ] || { echo "boot-guest: the job did not end in ${GUEST_SECONDS} s" >&2; exit 124; }
exit "$(cat "$out/job.status")"
