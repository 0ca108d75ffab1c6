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

# This machine's own Debian archive, and nowhere else: the clean root then gets the same
# package versions, and a machine that may reach only its mirror still runs this test.
archive=$(scripts/apt-archive.sh bookworm) ||
  { echo "package-test: no archive to make the clean Debian 12 root from" >&2; exit 1; }
mirror=$(echo "$archive" | head -n 1 | awk '{print $2}')

deb=$(scripts/package.sh --quiet)
version=$(dpkg-deb -f "$deb" Version)
# The product alone configures on a machine without the test packages: CMake must not even
# look for them (scripts/demo.sh installs only what building and running need).
looked=$(cmake -S . -B build-package --debug-find-pkg=GTest,GMock,benchmark,Qt6Test 2>&1 |
  grep -c "CMake Debug Log" || true)
[ "$looked" -eq 0 ] || { echo "package-test: configuring the product looks for test packages" >&2; exit 1; }
echo "package: $deb"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$'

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
# The same entries (with updates and security, where the machine has them) replace the one
# that debootstrap wrote.
echo "$archive" >"$root/etc/apt/sources.list"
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
# The Wireshark dissector, where the README says to enable it from, as committed.
cmp -s "$root/usr/share/orvane/wireshark/orvane.lua" wireshark/orvane.lua ||
  fail "the Wireshark dissector is not /usr/share/orvane/wireshark/orvane.lua"
# The documents: the copyright file as committed, the changelog of this version, and every
# compressed file without a name or time stamp in its gzip header (so builds are the same).
doc="$root/usr/share/doc/orvane"
cmp -s "$doc/copyright" res/copyright || fail "the copyright file is not res/copyright"
[[ "$(zcat "$doc/changelog.gz" | sed -n 1p)" == "orvane ($version) "* ]] ||
  fail "changelog.gz does not start with version $version"
for gz in "$doc"/*.gz "$root"/usr/share/man/man1/orvane*.gz; do
  [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' \n')" = 0000000000 ] || fail "$gz keeps a name or time"
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" == ?*" <"?*@?*.?*">" && "$maintainer" != *@localhost* ]] ||
  fail "the maintainer '$maintainer' is no name and address"
# The metainfo, its launcher and icon, as software centres find them in the installed tree.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
# Not even a pedantic hint about the installed metainfo: only the bare success line.
validation=$(LC_ALL=C.UTF-8 appstreamcli validate --pedantic --no-net \
  "$root/usr/share/metainfo/org.orvane.orvane.metainfo.xml") || true
[[ "$validation" == *"Validation was successful." ]] ||
  { echo "$validation" >&2; fail "appstreamcli validate --pedantic reports the installed metainfo"; }
echo "package installs and runs (${SECONDS} s)"
