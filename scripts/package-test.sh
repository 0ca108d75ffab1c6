#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and installs it as a user would, with
# 'apt-get install ./orvane_<version>_<arch>.deb', on a clean Debian 12: then both programs
# must start from it and the desktop files must be whole.
#
# The clean system is a minimal bookworm made by debootstrap and entered with chroot: apt
# then resolves the package's Depends and Recommends against the archive exactly as on a
# user's machine, so a missing or wrong depend fails here, which 'dpkg --root' with the
# host's libraries would hide. It takes about a minute (most of it debootstrap) and runs as
# root. The root lives in build-package/ and is removed on every exit, its /proc unmounted
# first; nothing is kept between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-test: debootstrap and chroot need root" >&2; exit 1; }

deb=$(scripts/package.sh --quiet)
version=$(dpkg-deb -f "$deb" Version)
# The product alone configures on a machine without the test packages: CMake must not even
# look for them (scripts/demo.sh installs only what building and running need).
looked=$(cmake -S . -B build-package --debug-find-pkg=GTest,GMock,benchmark,Qt6Test 2>&1 |
  grep -c "CMake Debug Log" || true)
[ "$looked" -eq 0 ] || { echo "package-test: configuring the product looks for test packages" >&2; exit 1; }
echo "package: $deb"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$'

# The archive the host uses, so the clean root gets the same package versions.
mirror=$(grep -h -o -E '(URIs:|^deb) +https?://[^ ]+' /etc/apt/sources.list \
  /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk '{print $2}' | grep -v -- '-security' | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

root="$PWD/build-package/clean-root"
cleanup() {
  if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc" || umount -l "$root/proc"; fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
# A signal ends the script through exit, after the command it waits for, so the clean-up
# never races a debootstrap or apt-get still writing into the root.
trap 'exit 130' INT HUP
trap 'exit 143' TERM
cleanup

echo "== a minimal bookworm from $mirror"
log="$PWD/build-package/clean-root.log"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 ||
  { tail -n 20 "$log"; exit 1; }
# The host's Debian sources (with updates and security, where it has them) replace the one
# that debootstrap wrote.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] && grep -q -E 'https?://[^ ]*debian' "$list" && cp "$list" "$root/etc/apt/sources.list.d/"
done
[ -n "$(ls "$root/etc/apt/sources.list.d/")" ] && rm -f "$root/etc/apt/sources.list"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp \
    DEBIAN_FRONTEND=noninteractive QT_QPA_PLATFORM=offscreen sh -c "cd /tmp && $1"
}

echo "== apt-get install ./$(basename "$deb")"
in_root "apt-get update -qq && apt-get install -y -qq ./$(basename "$deb")" >>"$log" 2>&1 ||
  { tail -n 30 "$log"; exit 1; }

fail() { echo "package-test: $*" >&2; exit 1; }
echo "== the installed programs"
[ "$(in_root 'orvane-tool --version')" = "orvane-tool $version" ] || fail "orvane-tool --version"
[ "$(in_root 'orvane --version')" = "orvane $version" ] || fail "orvane --version"
# The window itself, with no display: still running when stopped after a few seconds.
status=0
in_root 'timeout 5 orvane' >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the dashboard ended with status $status instead of running"
# The depends bring what the binaries do not name: the dialog font and the Wayland plugin.
[ -f "$root/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" ] || fail "DejaVu Sans is missing"
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' qt6-wayland 2>/dev/null |
  grep -q "install ok installed" || fail "qt6-wayland (recommended) was not installed"
for page in orvane orvane-tool; do
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done
# The metainfo, its launcher and icon, as software centres find them in the installed tree.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
echo "package installs and runs (${SECONDS} s)"
