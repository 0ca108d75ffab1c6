#!/bin/bash
# A file manager opens a capture in the dashboard: the launcher runs it with the file
# (Exec ... %f) and lists the pcap and pcapng types, and the shared MIME database, with the
# definitions the package installs, maps *.pcap and *.pcapng (and a pcapng by its first bytes)
# to exactly those types.
# Usage: desktop_mime_test.sh LAUNCHER.desktop OUR-MIME.xml SHARED-MIME-INFO.xml
set -euo pipefail
desktop=$1 ours=$2 shared=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

grep -qx 'Exec=orvane %f' "$desktop" || fail "Exec does not hand the file over: $(grep '^Exec=' "$desktop")"
types=$(sed -n 's/^MimeType=//p' "$desktop")
[ "$types" = "application/vnd.tcpdump.pcap;application/x-pcapng;" ] || fail "MimeType=$types"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/mime/packages"
cp "$shared" "$ours" "$root/mime/packages/"
out=$(update-mime-database "$root/mime" 2>&1) || fail "update-mime-database: $out"
grep -qx '50:application/vnd.tcpdump.pcap:\*.pcap' "$root/mime/globs2" || fail "*.pcap is no pcap"
grep -qx '50:application/x-pcapng:\*.pcapng' "$root/mime/globs2" || fail "*.pcapng is no pcapng"
grep -q '^\[50:application/x-pcapng\]' <(strings "$root/mime/magic") || fail "no pcapng magic"
for type in ${types//;/ }; do
    grep -qx "$type" "$root/mime/types" || fail "$type is defined nowhere"
done
echo "ok"
