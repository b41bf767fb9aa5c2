#!/usr/bin/env bash
# Packs the Linux deliverables for the users: the program, its two libraries,
# the udev rule that lets the user open the controller and the user README,
# in one folder inside a .tar.gz. No update file is shipped; users receive it
# separately.
#
# Usage: scripts/linux-package.sh [BUILD_FOLDER]   (default build/default)
# Prints the path of the archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
name=VXM-Q4Update
rule=70-vxm-q4.rules
archive=$build/package/$name-linux-x86_64.tar.gz

files=("$build/bin/VXM-Q4Update" "$build/bin/hidbridge.so" "$build/bin/libstandin.so" "$build/packaging/linux/$rule")
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "linux package: $f is missing" >&2; exit 1; }
done

staging=$build/package/$name
rm -rf "$staging" "$archive"
mkdir -p "$staging"
cp "${files[@]}" "$staging/"
# The README opens with the hint the program prints when the system does not
# let the user open the controller, and names the system libraries of the
# published list, one a line.
libraries=$(awk '$1 == "needed" || $1 == "opened" { name = $2; $1 = $2 = ""; sub(/^ +/, ""); printf "    %-22s %s\n", name, $0 }' \
              "$root/packaging/linux/run-time-libraries.txt")
awk -v libraries="$libraries" -v hint_file="$root/packaging/linux/permission-hint.txt" '
  $0 == "@PERMISSION_HINT@" { while ((getline line < hint_file) > 0) print line; next }
  $0 == "@RUN_TIME_LIBRARIES@" { print libraries; next }
  { print }' "$root/packaging/linux/README.txt" > "$staging/README.txt"
# Symbols stay in the build; users get the smaller files. The program finds
# its libraries beside itself ($ORIGIN), wherever the folder is unpacked.
strip --strip-all "$staging/VXM-Q4Update"
strip --strip-unneeded "$staging/hidbridge.so" "$staging/libstandin.so"
chmod 0755 "$staging/VXM-Q4Update"
chmod 0644 "$staging/hidbridge.so" "$staging/libstandin.so" "$staging/$rule" "$staging/README.txt"
tar -C "$build/package" --owner=0 --group=0 --numeric-owner --sort=name -czf "$archive" "$name"

listing=$(tar -tzf "$archive" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf '%s\n' "$name/README.txt" "$name/VXM-Q4Update" "$name/hidbridge.so" "$name/libstandin.so" \
                         "$name/$rule" | LC_ALL=C sort)
if [ "$listing" != "$expected" ]; then
  echo "linux package: unexpected contents:" >&2
  printf '  %s\n' $listing >&2
  exit 1
fi
echo "$archive"
