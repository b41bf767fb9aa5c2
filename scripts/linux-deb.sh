#!/usr/bin/env bash
# Packs the Linux deliverables as a .deb: the program and its two libraries
# in /usr/lib/vxm-q4update/, the command /usr/bin/vxm-q4update, the udev rule
# in /usr/lib/udev/rules.d/ with the maintainer scripts that make udev read
# it, the desktop entry and its icons, the AppStream metainfo and the man
# page. Depends come from dpkg-shlibdeps, plus the libraries the program
# opens itself and the fonts it draws with.
#
# Usage: scripts/linux-deb.sh [BUILD_FOLDER [OUTPUT_FOLDER]]
#   (default build/default and its package/ folder)
# Prints the path of the .deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
package=vxm-q4update
source_folder=$root/packaging/linux
configured=$build/packaging/linux
rule=70-vxm-q4.rules
metainfo=org.vxmq4.update.metainfo.xml

binaries=("$build/bin/VXM-Q4Update" "$build/bin/hidbridge.so" "$build/bin/libstandin.so")
for f in "${binaries[@]}" "$configured/$rule" "$configured/$metainfo" "$configured/$package.1" \
         "$configured/deb/control" "$configured/deb/changelog" "$configured/deb/udev-reload.sh"; do
  [ -f "$f" ] || { echo "linux deb: $f is missing" >&2; exit 1; }
done
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "linux deb: $tool is missing (dpkg-dev)" >&2; exit 1; }
done

output=${2:-$build/package}
work=$output/deb-tree
rm -rf "$work"
# dpkg-shlibdeps reads debian/control and takes the package's tree from
# debian/<package>: the libraries found in it are the package's own.
tree=$work/debian/$package
mkdir -p "$tree/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" > "$work/debian/control"

place() { install -D -m "$1" "$2" "$tree/$3"; }
libdir=usr/lib/$package
place 0755 "$build/bin/VXM-Q4Update" "$libdir/VXM-Q4Update"
place 0644 "$build/bin/hidbridge.so" "$libdir/hidbridge.so"
place 0644 "$build/bin/libstandin.so" "$libdir/libstandin.so"
strip --strip-all --remove-section=.comment --remove-section=.note "$tree/$libdir/VXM-Q4Update"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tree/$libdir/hidbridge.so" "$tree/$libdir/libstandin.so"
place 0755 "$source_folder/$package" "usr/bin/$package"
place 0644 "$configured/$rule" "usr/lib/udev/rules.d/$rule"
place 0644 "$source_folder/$package.desktop" "usr/share/applications/$package.desktop"
place 0644 "$configured/$metainfo" "usr/share/metainfo/$metainfo"
# Every size the icon is drawn in, into the hicolor theme.
for icon in "$root"/packaging/icon/VXM-Q4Update-*.png; do
  size=$(basename "$icon" .png); size=${size##*-}
  place 0644 "$icon" "usr/share/icons/hicolor/${size}x$size/apps/$package.png"
done
place 0644 "$configured/$package.1" "usr/share/man/man1/$package.1"
gzip -9n "$tree/usr/share/man/man1/$package.1"
place 0644 "$source_folder/deb/copyright" "usr/share/doc/$package/copyright"
gzip -9nc "$configured/deb/changelog" > "$tree/usr/share/doc/$package/changelog.gz"
chmod 0644 "$tree/usr/share/doc/$package/changelog.gz"
install -m 0755 "$configured/deb/udev-reload.sh" "$tree/DEBIAN/postinst"
install -m 0755 "$configured/deb/udev-reload.sh" "$tree/DEBIAN/postrm"

# The private libraries draw a warning each (no soname version), and no
# dependency: they ship in the package.
shlibs=$(cd "$work" && dpkg-shlibdeps -O -e"$tree/$libdir/VXM-Q4Update" -e"$tree/$libdir/hidbridge.so" \
           -e"$tree/$libdir/libstandin.so" 2>"$work/shlibdeps.log") \
  || { cat "$work/shlibdeps.log" >&2; echo "linux deb: dpkg-shlibdeps failed" >&2; exit 1; }
depends=${shlibs#shlibs:Depends=}
size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
sed -e "s/\${shlibs:Depends}/$depends/" -e "s/\${installed:Size}/$size/" "$configured/deb/control" > "$tree/DEBIAN/control"
(cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$tree/DEBIAN/md5sums"
chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"

version=$(sed -n 's/^Version: //p' "$tree/DEBIAN/control")
deb=$output/${package}_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "$deb"
