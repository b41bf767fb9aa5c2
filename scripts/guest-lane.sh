#!/usr/bin/env bash
# The lane on the real kernel: boots Debian's own kernel once under QEMU,
# with this machine's userland (and the build) read only over 9p, and runs
# there every test of the device path against a controller that the kernel's
# USB stack carries (a configfs HID gadget on dummy_hcd, the bench's
# controller model behind it): tests/guest/in-guest.sh. Prints each test's
# result and time, checks the guest's kernel log for a BUG or an Oops, and
# ends with "guest lane: N passed, M failed".
#
# A machine that cannot boot a guest fails the lane; it is never skipped.
#
# Usage: scripts/guest-lane.sh
#   VXM_LINUX_BUILD  the Linux build to test (build/default)
#   VXM_GUEST_TESTS  the names of the tests to run (all by default)
#   GUEST_CPUS, GUEST_ACCEL, GUEST_SECONDS: see scripts/guest/boot-guest.sh
#
# Build folders: build/guest (kernel, udev, kmod, initramfs),
# build/guest-lane (the guest's Wine prefix and results: logs, console,
# kernel log). The Wine test takes the Windows build of
# scripts/windows-lane.sh, build/windows-program.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
linux_build=${VXM_LINUX_BUILD:-$root/build/default}
windows_build=$root/build/windows-program
lane=$root/build/guest-lane
out=$lane/out
lane_started=$(date +%s)

fail_lane() {
  echo "guest lane: FAIL: $*"
  echo "guest lane: 0 passed, 1 failed"
  exit 1
}

step_time() { echo "($(( $(date +%s) - $1 )) s)"; }
wanted() { [ -z "${VXM_GUEST_TESTS:-}" ] || [[ " $VXM_GUEST_TESTS " == *" $1 "* ]]; }
source scripts/lib/wine.sh

command -v qemu-system-x86_64 >/dev/null \
  || fail_lane "qemu-system-x86_64 is not installed, so no guest can boot here (VXM_GUEST_LANE=1 scripts/setup.sh installs it)"

mkdir -p "$lane"
started=$(date +%s)
[ -f "$linux_build/CMakeCache.txt" ] || cmake --preset default >/dev/null || fail_lane "the Linux build does not configure"
cmake --build "$linux_build" -j "$(nproc)" >"$lane/build.log" 2>&1 \
  || { tail -n 30 "$lane/build.log"; fail_lane "the Linux build failed"; }
echo "guest lane: the Linux build is up to date $(step_time "$started")"

started=$(date +%s)
guest=$(bash scripts/guest/make-guest.sh "$root/build/guest") || fail_lane "the guest could not be laid out"
echo "guest lane: guest with kernel $(cat "$guest/kernel.abi") in $guest $(step_time "$started")"

# The Windows build's runs in the guest take a prefix made here: under an
# emulated CPU a first wineboot takes minutes.
wine_prefix=$lane/wine-prefix
if wanted wine-update; then
  started=$(date +%s)
  if [ ! -f "$windows_build/package/VXM-Q4Update/VXM-Q4Update.exe" ]; then
    echo "guest lane: no Windows build in $windows_build: the Wine test will fail (scripts/windows-lane.sh makes it)"
  elif (wine_environment "$wine_prefix" && wine_make_prefix) >"$lane/wine-prefix.log" 2>&1; then
    echo "guest lane: a Wine prefix for the guest $(step_time "$started")"
  else
    echo "guest lane: the Wine prefix could not be made: $(tail -n 5 "$lane/wine-prefix.log")"
  fi
fi

rm -rf "$out"
mkdir -p "$out"
{
  printf 'LANE_ROOT=%q\n' "$root"
  printf 'LANE_BIN=%q\n' "$linux_build/bin"
  printf 'LANE_TESTS=%q\n' "${VXM_GUEST_TESTS:-}"
  printf 'LANE_WINDOWS_BUILD=%q\n' "$windows_build"
  printf 'LANE_WINE_PREFIX=%q\n' "$wine_prefix"
} >"$out/lane.env"

started=$(date +%s)
bash scripts/guest/boot-guest.sh "$guest" "$root/tests/guest/in-guest.sh" "$out"
status=$?
echo "guest lane: the guest ran $(step_time "$started"), job exit code $status"
# The prefix is made afresh for every run; it would keep 600 MB of the disk.
rm -rf "$wine_prefix"

passed=0 failed=0
while read -r line; do
  echo "$line"
  case $line in *": PASS "*) passed=$(( passed + 1 ));; *) failed=$(( failed + 1 ));; esac
  case $line in *": FAIL "*) sed 's/^/    /' "$out/logs/${line%%:*}.log" | tail -n 40;; esac
done < <(cat "$out/results.txt" 2>/dev/null)
[ "$passed$failed" != 00 ] || { failed=1; echo "guest lane: no test ran; the console's end:"; tail -n 30 "$out/console.log"; }
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  failed=$(( failed + 1 )); echo "guest lane: the guest's job failed (exit code $status): $(tail -n 5 "$out/job.log" 2>/dev/null)"
fi

# The kernel must have come through the run whole.
if [ ! -s "$out/dmesg.log" ]; then
  failed=$(( failed + 1 )); echo "kernel log: FAIL (the guest left none)"
# "kernel BUG at ...", "BUG: unable to handle ...", "Oops: ...", not "DEBUG".
elif grep -nE '(^|[^A-Za-z])BUG[: ]|Oops|general protection fault' "$out/dmesg.log"; then
  failed=$(( failed + 1 )); echo "kernel log: FAIL (a BUG or an Oops, above)"
else
  passed=$(( passed + 1 )); echo "kernel log: PASS (no BUG, no Oops)"
fi

echo "guest lane: $(( $(date +%s) - lane_started )) s; logs in $out"
echo "guest lane: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
