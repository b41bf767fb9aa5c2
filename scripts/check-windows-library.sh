#!/usr/bin/env bash
# Cross-compiles hidbridge.dll with the `windows` preset and checks what
# Windows will see of it: an export table of exactly the fourteen
# undecorated HID_ names, and load-time imports of Windows' known DLLs only
# (the compiler's runtime is linked in statically, the other system DLLs are
# delay-loaded).
#
# Environment: VXM_WINDOWS_BUILD (build folder, default build/windows),
# VXM_WINDOWS_LIBRARY_ONLY (ON by default: the library without the program).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${VXM_WINDOWS_BUILD:-$root/build/windows}
objdump=x86_64-w64-mingw32-objdump
for tool in x86_64-w64-mingw32-g++-posix "$objdump" cmake ninja; do
  command -v "$tool" >/dev/null || { echo "windows library: $tool is missing (run VXM_WINDOWS_LANE=1 scripts/setup.sh)" >&2; exit 1; }
done

cmake --preset windows -B "$build" -DVXM_WINDOWS_LIBRARY_ONLY="${VXM_WINDOWS_LIBRARY_ONLY:-ON}" >/dev/null
cmake --build "$build" --target hidbridge -j "$(nproc)"
dll=$build/bin/hidbridge.dll
[ -f "$dll" ] || { echo "windows library: $dll was not built" >&2; exit 1; }

table=$("$objdump" -p "$dll")

expected="HID_EnumHIDno
HID_Finalize
HID_GetDeviceCount
HID_GetDeviceType
HID_GetDirectSoundGUID
HID_GetDriverVersion
HID_GetFirmwareVersion
HID_GetHIDnoForASIO
HID_Initialize
HID_Input
HID_SetCallback
HID_Start
HID_Stop
HID_Write"
exports=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
          | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] \(.*\)$/\1/p' | LC_ALL=C sort)
if [ "$exports" != "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ]; then
  echo "windows library: the export table is not the fourteen HID_ names:" >&2
  diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$exports") >&2 || true
  exit 1
fi

# At load time only Windows' known DLLs, which Windows takes from its own
# folder (tests/windows/known-dlls.txt); the library delay-loads its other
# system DLLs from the system folder. Anything else (the compiler's runtime
# DLLs above all) would have to ship beside the program.
known=$(grep -v '^#' tests/windows/known-dlls.txt | grep .)
imports=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p')
[ -n "$imports" ] || { echo "windows library: no import table found" >&2; exit 1; }
foreign=$(printf '%s\n' "$imports" | tr '[:upper:]' '[:lower:]' | grep -vxF "$known" || true)
if [ -n "$foreign" ]; then
  echo "windows library: imports DLLs at load time that are not Windows' known DLLs:" >&2
  printf '  %s\n' $foreign >&2
  exit 1
fi

echo "windows library: $dll exports the fourteen HID_ functions and imports only known DLLs at load time ($(printf '%s\n' "$imports" | tr '\n' ' '))"
