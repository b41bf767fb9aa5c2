#!/bin/sh
# Runs a command under umockdev's preload library (umockdev-wrapper, named
# first), so that its udev, sysfs and /dev calls reach the emulated machine.
# The sanitizer settings in the environment are kept, with two additions:
# AddressSanitizer wants its runtime first among the loaded libraries and
# the preload comes before it, which is harmless here; ThreadSanitizer
# cannot see inside the uninstrumented system libraries the test bed uses.
wrapper=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/uninstrumented.tsan-suppressions"
export ASAN_OPTIONS TSAN_OPTIONS
# The wrapper puts its library in front of LD_PRELOAD unquoted: a list
# separated by blanks would fall apart into words, one separated by colons
# stays whole.
if [ -n "${LD_PRELOAD:-}" ]; then
  LD_PRELOAD=$(printf '%s' "$LD_PRELOAD" | tr ' ' ':')
  export LD_PRELOAD
fi
exec "$wrapper" "$@"
