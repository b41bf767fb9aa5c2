#!/usr/bin/env bash
# Builds the image libraries of the Windows build: libpng and libjpeg from
# Debian's source packages, compiled with mingw-w64 into static libraries
# under build/windows-deps/prefix (zlib comes from libz-mingw-w64-dev).
#
# The source entries that `apt-get source` needs are derived from this
# machine's own apt configuration and written to one file of our own under
# /etc/apt/sources.list.d; nothing about the mirror is kept in the repository.
#
# Usage: scripts/windows-image-libs.sh [--force]
#   --force  rebuild even when the prefix is complete
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=${VXM_WINDOWS_DEPS:-$root/build/windows-deps}
prefix=$deps/prefix
toolchain=${VXM_WINDOWS_TOOLCHAIN:-$root/cmake/mingw-w64-x86_64.cmake}
jobs=$(nproc)
sources_file=/etc/apt/sources.list.d/vxm-windows-deps-src.sources
stamp=$prefix/.complete

force=0
if [ "${1:-}" = --force ]; then force=1; fi

if [ "$force" = 0 ] && [ -f "$stamp" ]; then
  echo "image libraries: present in $prefix"
  exit 0
fi

for tool in cmake ninja nasm x86_64-w64-mingw32-gcc-posix dpkg-source; do
  command -v "$tool" >/dev/null || { echo "image libraries: $tool is missing (run VXM_WINDOWS_LANE=1 scripts/setup.sh)" >&2; exit 1; }
done
[ -f "$toolchain" ] || { echo "image libraries: toolchain file $toolchain is missing" >&2; exit 1; }
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || { echo "image libraries: libz-mingw-w64-dev is missing" >&2; exit 1; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# Source entries: every enabled binary entry of the machine's apt configuration,
# as a deb822 paragraph of type deb-src with the same addresses, suites,
# components and options.
source_entries() {
  local f
  if [ -f /etc/apt/sources.list ]; then
    one_line_entries < /etc/apt/sources.list
  fi
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && one_line_entries < "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$sources_file" ] && deb822_entries < "$f"
  done
  return 0
}

# "deb [opt=value ...] URI suite [component ...]" lines.
one_line_entries() {
  mawk '
    function field(option,    name) {
      name = option
      if (name == "arch") return "Architectures"
      if (name == "lang") return "Languages"
      if (name == "target") return "Targets"
      if (name == "signed-by") return "Signed-By"
      if (name == "trusted") return "Trusted"
      if (name == "pdiffs") return "PDiffs"
      if (name == "by-hash") return "By-Hash"
      if (name == "allow-insecure") return "Allow-Insecure"
      if (name == "check-valid-until") return "Check-Valid-Until"
      return ""
    }
    {
      sub(/#.*/, "")
      if ($1 != "deb") next
      i = 2
      options = ""
      if ($2 ~ /^\[/) {
        line = $0
        sub(/^[ \t]*deb[ \t]+\[/, "", line)
        opts = line; sub(/\].*/, "", opts)
        rest = line; sub(/^[^\]]*\][ \t]*/, "", rest)
        n = split(opts, parts, /[ \t]+/)
        for (k = 1; k <= n; k++) {
          if (parts[k] == "") continue
          eq = index(parts[k], "=")
          if (eq == 0) continue
          name = field(substr(parts[k], 1, eq - 1))
          if (name == "") continue
          value = substr(parts[k], eq + 1)
          gsub(/,/, " ", value)
          options = options name ": " value "\n"
        }
        $0 = "deb " rest
      }
      if (NF < 3) next
      components = ""
      for (k = 4; k <= NF; k++) components = components (k > 4 ? " " : "") $k
      printf "Types: deb-src\nURIs: %s\nSuites: %s\n", $2, $3
      if (components != "") printf "Components: %s\n", components
      printf "%s\n", options
    }'
}

# deb822 paragraphs: those whose Types name "deb" and are not disabled.
deb822_entries() {
  mawk '
    function flush(    k, types, n, t, isBinary, hasSource) {
      if (count > 0 && enabled) {
        types = " " typesValue " "
        isBinary = (types ~ /[ \t]deb[ \t]/)
        hasSource = (types ~ /[ \t]deb-src[ \t]/)
        if (isBinary && !hasSource) {
          print "Types: deb-src"
          for (k = 1; k <= count; k++) print lines[k]
          print ""
        }
      }
      count = 0; enabled = 1; typesValue = ""; skipping = 0
    }
    BEGIN { count = 0; enabled = 1; skipping = 0 }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (!skipping) lines[++count] = $0; next }
    {
      key = $0; sub(/:.*/, "", key)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      skipping = 0
      if (key == "Types") { typesValue = value; skipping = 1; next }
      if (key == "Enabled") { if (value == "no") enabled = 0; skipping = 1; next }
      lines[++count] = $0
    }
    END { flush() }'
}

echo "image libraries: enabling source entries in $sources_file"
entries=$(source_entries)
if [ -z "$entries" ]; then
  echo "image libraries: no apt entries to derive source entries from" >&2
  exit 1
fi
printf '# Source entries for the Windows image libraries, derived from the\n# binary entries of this machine.\n%s\n' "$entries" \
  | "${sudo_cmd[@]}" tee "$sources_file.new" >/dev/null
if ! cmp -s "$sources_file.new" "$sources_file" 2>/dev/null; then
  "${sudo_cmd[@]}" mv "$sources_file.new" "$sources_file"
else
  "${sudo_cmd[@]}" rm -f "$sources_file.new"
fi
"${sudo_cmd[@]}" apt-get update -qq

# Fetches and unpacks a source package into $deps/src/<package>, newest
# version first; a mirror may list a version whose files it does not serve,
# so older versions of the same release are tried after it.
fetch_source() {
  local package=$1 version dir=$deps/src/$1
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -V -r); do
    rm -rf "$dir"; mkdir -p "$dir"
    if (cd "$dir" && apt-get source -qq "$package=$version" >"$dir.log" 2>&1); then
      echo "image libraries: $package $version"
      return 0
    fi
    echo "image libraries: $package $version could not be fetched, trying an older version"
  done
  cat "$dir.log" >&2
  echo "image libraries: no source of $package could be fetched" >&2
  return 1
}

rm -rf "$deps/src" "$deps/obj" "$prefix"
mkdir -p "$deps/src" "$deps/obj" "$prefix"
fetch_source libpng1.6
fetch_source libjpeg-turbo
png_src=$(find "$deps/src/libpng1.6" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
jpeg_src=$(find "$deps/src/libjpeg-turbo" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
[ -n "$png_src" ] && [ -f "$png_src/png.h" ] || { echo "image libraries: libpng source was not unpacked" >&2; exit 1; }
[ -n "$jpeg_src" ] && [ -f "$jpeg_src/jpeglib.h" ] || { echo "image libraries: libjpeg-turbo source was not unpacked" >&2; exit 1; }

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_SYSTEM_PROCESSOR=x86_64)

# libjpeg-turbo: the libjpeg 6b interface, static, with the SIMD code (nasm).
cmake -S "$jpeg_src" -B "$deps/obj/jpeg" "${common[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
  -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER="$(command -v nasm)" >"$deps/obj/jpeg.log" 2>&1 \
  || { cat "$deps/obj/jpeg.log" >&2; exit 1; }
cmake --build "$deps/obj/jpeg" -j "$jobs" --target jpeg-static >>"$deps/obj/jpeg.log" 2>&1 \
  || { tail -n 40 "$deps/obj/jpeg.log" >&2; exit 1; }
# Only the library and its headers: the tools are not needed.
mkdir -p "$prefix/lib" "$prefix/include"
cp "$deps/obj/jpeg/libjpeg.a" "$prefix/lib/"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$deps/obj/jpeg/jconfig.h" "$prefix/include/"

# libpng: static, against mingw's zlib.
cmake -S "$png_src" -B "$deps/obj/png" "${common[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >"$deps/obj/png.log" 2>&1 \
  || { cat "$deps/obj/png.log" >&2; exit 1; }
cmake --build "$deps/obj/png" -j "$jobs" --target png_static >>"$deps/obj/png.log" 2>&1 \
  || { tail -n 40 "$deps/obj/png.log" >&2; exit 1; }
cp "$deps/obj/png/libpng16.a" "$prefix/lib/libpng.a"
cp "$png_src/png.h" "$png_src/pngconf.h" "$deps/obj/png/pnglibconf.h" "$prefix/include/"

# The framework compiles the JPEG reader with JPEG_INTERNALS, which needs the
# library's internal header beside jpeglib.h.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# The framework includes jpeglib.h inside a namespace of its own after the
# Windows headers, and names `boolean` in that namespace; jconfig.h leaves the
# typedef out when the Windows headers already declared one globally, so make
# it unconditional (same type, unsigned char, as theirs).
jconfig=$prefix/include/jconfig.h
mawk '
  /^#ifndef __RPCNDR_H__/ { inBlock = 1; next }
  inBlock && /^#endif/ { inBlock = 0; next }
  { print }
' "$jconfig" > "$jconfig.new"
grep -q '^typedef unsigned char boolean;' "$jconfig.new" && ! grep -q '__RPCNDR_H__' "$jconfig.new" \
  || { echo "image libraries: jconfig.h does not have the expected boolean block" >&2; exit 1; }
mv "$jconfig.new" "$jconfig"

for f in libpng.a libjpeg.a; do [ -s "$prefix/lib/$f" ] || { echo "image libraries: $f was not built" >&2; exit 1; }; done
printf '%s\n%s\n' "$(basename "$png_src")" "$(basename "$jpeg_src")" > "$stamp"
echo "image libraries: installed into $prefix"
