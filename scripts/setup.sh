#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# Idempotent: refreshes the package lists, then installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  juce-modules-source libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxrandr-dev libxinerama-dev libxcursor-dev libpng-dev libjpeg-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  fonts-liberation fonts-noto-cjk fonts-dejavu-core
  xvfb xdotool imagemagick x11-utils procps
  python3
  libudev-dev umockdev libumockdev-dev
  dpkg-dev lintian desktop-file-utils appstream man-db
)
if [ "${VXM_WINDOWS_LANE:-0}" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
             libz-mingw-w64-dev nasm wine64 zip dpkg-dev)
  packages+=(wine)
fi
# The lane on the real kernel: a guest under QEMU, its initramfs packed with
# cpio. The kernel, udev and kmod it boots are downloaded into the build
# folder, not installed (scripts/guest/make-guest.sh).
if [ "${VXM_GUEST_LANE:-0}" = 1 ]; then
  packages+=(qemu-system-x86 cpio xxd)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

"${sudo_cmd[@]}" apt-get update -qq
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # The downloaded packages go to a folder of this run's and leave with it:
  # in apt's own cache they would stay, and take as much disk as the builds.
  archives=$(mktemp -d)
  trap '"${sudo_cmd[@]}" rm -rf "$archives"' EXIT
  chmod 755 "$archives"
  "${sudo_cmd[@]}" mkdir "$archives/partial"
  if id _apt >/dev/null 2>&1; then "${sudo_cmd[@]}" chown _apt "$archives/partial"; fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -o Dir::Cache::Archives="$archives/" "${missing[@]}"
else
  echo "setup: all packages present"
fi
