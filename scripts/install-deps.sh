#!/usr/bin/env bash
# Installs what Orvane needs on Debian 12 (run as root, or with sudo available); packages
# already present are left alone.
#   scripts/install-deps.sh            building and running the dashboard and orvane-tool
#   scripts/install-deps.sh --package  that, and what making the Debian package needs
#   scripts/install-deps.sh --test     all that, and what the tests, benchmarks, sanitizer
#                                      and fuzz builds and the package's install test need
set -euo pipefail

case "${1:-}" in
  "" | --package | --test) ;;
  *) echo "usage: $0 [--package | --test]" >&2; exit 2 ;;
esac

# qt6-base-dev brings libgl-dev, which Qt's CMake files look for; qt6-wayland lets the
# dashboard draw natively on a Wayland desktop; the dialogs are laid out for DejaVu Sans;
# lupdate (qt6-l10n-tools) makes the translation template, part of every build; libxcb-shm0-dev
# lets a plot's large paints reach the X server through shared memory.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-wayland libxcb-shm0-dev
  libudev-dev libpcap-dev libmosquitto-dev
  fontconfig fonts-dejavu-core qt6-l10n-tools
)
if [ -n "${1:-}" ]; then
  # dpkg-shlibdeps computes the package's library depends; CPack tells binaries by 'file'.
  packages+=(dpkg-dev file)
fi
# The report's page test opens it in Chromium and reads its printout with pdftotext; the
# dissector's test runs tshark.
if [ "${1:-}" = --test ]; then
  packages+=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev libqt6test6
    clang clang-format libclang-rt-14-dev
    xvfb xauth x11-apps imagemagick linux-perf
    appstream desktop-file-utils shared-mime-info debootstrap groff-base
    dbus dbus-session-bus-common python3-dbusmock
    mosquitto openssl python3-paho-mqtt
    chromium poppler-utils tshark
  )
fi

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
