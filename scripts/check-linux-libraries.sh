#!/usr/bin/env bash
# Holds the Linux binaries to the published list of run-time libraries
# (packaging/linux/run-time-libraries.txt): every library a binary names
# (NEEDED) is on the list or ships beside it, every library name it carries
# for opening at run time is on the list, and no symbol asks for a newer
# version of glibc (or of the other symbol families the list bounds) than the
# list's.
#
# Usage: scripts/check-linux-libraries.sh PATH...
#   PATH: a folder (every ELF file under it), a .tar.gz or a .deb (every ELF
#   file inside), or one binary. The binaries of one PATH may name each other.
# Prints one line per binary; exits 1 if any breaks the list.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=${VXM_RUNTIME_LIBRARY_LIST:-$root/packaging/linux/run-time-libraries.txt}

for tool in readelf objdump strings; do
  command -v "$tool" >/dev/null || { echo "library check: $tool is missing (binutils)" >&2; exit 2; }
done
[ $# -gt 0 ] || { echo "usage: $0 PATH..." >&2; exit 2; }

ceilings=$(awk '$1 == "symbols" { print $2, $3 }' "$list")
needed_allowed=$(awk '$1 == "needed" { print $2 }' "$list")
opened_allowed=$(awk '$1 == "opened" { print $2 }' "$list")
printf '%s\n' "$ceilings" | grep -q '^GLIBC ' && [ -n "$needed_allowed" ] \
  || { echo "library check: $list bounds no glibc or names no libraries" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

is_elf() { [ -f "$1" ] && [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }
on_list() { printf '%s\n' "$2" | grep -qxF -- "$1"; }
# "a <= b" for dotted version numbers.
version_le() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -1)" = "$1" ]; }

broken=0
check_binary() {
  local binary=$1 shipped=$2 name problems=()
  local needed names
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  for name in $needed; do
    on_list "$name" "$needed_allowed" || on_list "$name" "$shipped" || problems+=("needs $name")
  done
  # Version references of the undefined dynamic symbols, e.g. (GLIBC_2.34),
  # per family the list bounds.
  local references family ceiling highest glibc=none
  references=$(objdump -T "$binary" | { grep -o '([A-Z]*_[0-9][0-9.]*)' || true; } | tr -d '()' | sort -u)
  while read -r family ceiling; do
    highest=$(printf '%s\n' "$references" | sed -n "s/^${family}_//p" | sort -V | tail -1)
    [ "$family" != GLIBC ] || glibc=${highest:-none}
    if [ -n "$highest" ] && ! version_le "$highest" "$ceiling"; then
      problems+=("asks for ${family}_$highest, above $ceiling ($(objdump -T "$binary" | grep "(${family}_$highest)" \
                 | awk '{ print $NF }' | sort -u | tr '\n' ' ' | sed 's/ $//'))")
    fi
  done <<< "$ceilings"
  # Library names in the binary's strings that it does not name as NEEDED:
  # the libraries it opens itself.
  names=$(strings -n 6 "$binary" | grep -xE 'lib[A-Za-z0-9_+-]+\.so(\.[0-9]+)*' | sort -u || true)
  for name in $names; do
    on_list "$name" "$needed" || on_list "$name" "$opened_allowed" || on_list "$name" "$needed_allowed" \
      || on_list "$name" "$shipped" || problems+=("opens $name")
  done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok      $(basename "$binary"): glibc $glibc, needs $(echo $needed | tr ' ' ',')"
  else
    broken=1
    local problem
    for problem in "${problems[@]}"; do echo "BROKEN  $(basename "$binary"): $problem"; done
  fi
}

check_tree() {
  local tree=$1 binaries=() file shipped
  while IFS= read -r -d '' file; do
    is_elf "$file" && binaries+=("$file")
  done < <(find "$tree" -type f -print0 | sort -z)
  [ ${#binaries[@]} -gt 0 ] || { echo "library check: no binary in $2" >&2; broken=1; return; }
  shipped=$(for file in "${binaries[@]}"; do basename "$file"; done)
  for file in "${binaries[@]}"; do check_binary "$file" "$shipped"; done
}

index=0
for path in "$@"; do
  index=$((index + 1))
  case $path in
    *.tar.gz|*.tgz) mkdir -p "$scratch/$index" && tar -xzf "$path" -C "$scratch/$index" && check_tree "$scratch/$index" "$path" ;;
    *.deb) dpkg-deb -x "$path" "$scratch/$index" && check_tree "$scratch/$index" "$path" ;;
    *) if [ -d "$path" ]; then check_tree "$path" "$path"
       elif is_elf "$path"; then check_binary "$path" ""
       else echo "library check: $path is no folder, archive or binary" >&2; exit 2; fi ;;
  esac
done
exit $broken
