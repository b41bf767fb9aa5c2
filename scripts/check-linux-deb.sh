#!/usr/bin/env bash
# Builds the .deb of a build and checks it as the distribution's tools do:
# lintian (no error, no warning), desktop-file-validate on the desktop entry,
# appstreamcli on the metainfo, the library check on its binaries; every
# package it depends on exists; installed with dpkg into a throwaway root,
# its files land where the desktop, udev and man look for them, the desktop
# entry's command (which answers --version), icon and the metainfo's
# launchable are there; removed and purged, it leaves nothing behind.
#
# Usage: scripts/check-linux-deb.sh [BUILD_FOLDER]   (default build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
package=vxm-q4update

for tool in lintian desktop-file-validate appstreamcli dpkg-deb apt-cache; do
  command -v "$tool" >/dev/null || { echo "deb check: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/vxm-deb-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb check: FAIL: $*" >&2; exit 1; }
step() { echo "--- deb check: $*"; }

deb=$(bash "$root/scripts/linux-deb.sh" "$build" "$work/out")
echo "$deb"

step "lintian"
started=$(date +%s)
lintian_status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"
echo "lintian: $(( $(date +%s) - started )) s"

contents=$work/contents
dpkg-deb -x "$deb" "$contents"
desktop_file=$contents/usr/share/applications/$package.desktop
metainfo=$(echo "$contents"/usr/share/metainfo/*.metainfo.xml)

step "desktop-file-validate"
desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejects $(basename "$desktop_file")"
step "appstreamcli validate --no-net"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $(basename "$metainfo")"
step "run-time libraries"
bash "$root/scripts/check-linux-libraries.sh" "$deb" || fail "the binaries need more than the published list"

step "every package it depends on exists"
fields=$(dpkg-deb -f "$deb" Depends Recommends | sed 's/^[A-Za-z]*: //' | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | grep .)
for name in $fields; do
  apt-cache show "$name" >/dev/null 2>&1 || fail "no package $name, which the .deb names"
done

step "installed into a throwaway root"
target=$work/root
mkdir -p "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/info"
touch "$target/var/lib/dpkg/status"
# The throwaway root holds none of the packages it depends on (checked
# above), and no shell to chroot into: the maintainer scripts run outside it,
# with DPKG_ROOT set, and leave the running udev alone.
in_root() { dpkg --root="$target" --log=/dev/null --force-script-chrootless --force-depends "$@"; }
in_root -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "dpkg -i into the throwaway root"; }
[ "$(dpkg-query --admindir="$target/var/lib/dpkg" -W -f='${Status}' "$package")" = "install ok installed" ] \
  || fail "dpkg does not record the package as installed"

for path in usr/bin/$package usr/lib/$package/VXM-Q4Update usr/lib/$package/hidbridge.so usr/lib/$package/libstandin.so \
            usr/lib/udev/rules.d/70-vxm-q4.rules usr/share/applications/$package.desktop \
            usr/share/metainfo/$(basename "$metainfo") usr/share/man/man1/$package.1.gz \
            usr/share/doc/$package/copyright; do
  [ -f "$target/$path" ] || fail "/$path is not installed"
done
[ -x "$target/usr/bin/$package" ] || fail "/usr/bin/$package is not executable"
# The program finds its libraries beside itself, wherever the root is.
libraries=$(ldd "$target/usr/lib/$package/VXM-Q4Update")
for library in hidbridge.so libstandin.so; do
  printf '%s\n' "$libraries" | grep -q "$library => $target/usr/lib/$package/$library" \
    || fail "the installed program does not take $library from /usr/lib/$package: $libraries"
done

# The installed command runs the installed program, of the package's version,
# with no display.
version=$(dpkg-deb -f "$deb" Version)
answer=$(env -u DISPLAY "$target/usr/bin/$package" --version) || fail "/usr/bin/$package --version failed"
[ "$answer" = "VXM-Q4Update $version" ] || fail "/usr/bin/$package --version says '$answer', not version $version"

entry() { sed -n "s/^$1=//p" "$target/usr/share/applications/$package.desktop" | head -1; }
command=$(entry Exec | awk '{ print $1 }')
[ -x "$target/usr/bin/$command" ] || fail "the desktop entry's command $command is not in /usr/bin"
icon=$(entry Icon)
for size in 16x16 24x24 32x32 48x48 256x256; do
  file=$target/usr/share/icons/hicolor/$size/apps/$icon.png
  [ -f "$file" ] || fail "no $size icon $icon in the hicolor theme"
  [ "$(identify -format '%wx%h' "$file")" = "$size" ] || fail "the $size icon is $(identify -format '%wx%h' "$file")"
done
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -f "$target/usr/share/applications/$launchable" ] || fail "the metainfo launches $launchable, which is not installed"
manual=$(MANPATH="$target/usr/share/man" man -w "$package" 2>/dev/null) || fail "man finds no page $package"
[ "$manual" = "$target/usr/share/man/man1/$package.1.gz" ] || fail "man finds $manual"

step "removed and purged"
in_root --purge "$package" >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "dpkg --purge in the throwaway root"; }
left=$(cd "$target" && find . -path ./var -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after purging: $left"

echo "deb check: ok"
