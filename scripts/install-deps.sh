#!/usr/bin/env bash
# Installs what building, running and testing Orvane needs on Debian 12 (run as root, or
# with sudo available). Packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config libudev-dev
  qt6-base-dev libqt6test6 libgl-dev
  libpcap-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  fontconfig fonts-dejavu-core
  xvfb xauth x11-apps imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
