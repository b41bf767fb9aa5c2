#!/usr/bin/env bash
# Zips the Windows deliverables for the users: VXM-Q4Update.exe,
# hidbridge.dll and the user README, in one folder. No update file is
# shipped; users receive it separately.
#
# Usage: scripts/windows-package.sh [BUILD_FOLDER]   (default build/windows-program)
# Prints the path of the zip file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows-program}
name=VXM-Q4Update
zip=$build/package/$name-windows-x86_64.zip

for f in "$build/bin/VXM-Q4Update.exe" "$build/bin/hidbridge.dll"; do
  [ -f "$f" ] || { echo "windows package: $f is missing" >&2; exit 1; }
done
command -v zip >/dev/null || { echo "windows package: zip is missing" >&2; exit 1; }

staging=$build/package/$name
rm -rf "$build/package"
mkdir -p "$staging"
cp "$build/bin/VXM-Q4Update.exe" "$build/bin/hidbridge.dll" "$staging/"
# Symbols stay in the build; users get the smaller files.
x86_64-w64-mingw32-strip --strip-all "$staging/VXM-Q4Update.exe"
x86_64-w64-mingw32-strip --strip-unneeded "$staging/hidbridge.dll"
# Windows line ends, for Notepad.
sed 's/\r*$/\r/' "$root/packaging/windows/README.txt" > "$staging/README.txt"
(cd "$build/package" && zip -q -X -r "$(basename "$zip")" "$name")

listing=$(zip -sf "$zip" | sed -n 's/^  \(.*[^/]\)$/\1/p' | LC_ALL=C sort)
expected=$(printf '%s\n' "$name/README.txt" "$name/VXM-Q4Update.exe" "$name/hidbridge.dll" | LC_ALL=C sort)
if [ "$listing" != "$expected" ]; then
  echo "windows package: unexpected contents:" >&2
  printf '  %s\n' $listing >&2
  exit 1
fi
echo "$zip"
