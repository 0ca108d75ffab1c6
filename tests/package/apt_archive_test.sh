#!/usr/bin/env bash
# scripts/apt-archive.sh against a table of apt source trees: both file forms, options,
# comments, disabled stanzas, other suites, other keyrings and other schemes, and the trees
# with no usable bookworm archive, which must fail with its message.
# Usage: apt_archive_test.sh SCRIPT
set -u
script=${1:?usage: apt_archive_test.sh SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT FILE CONTENT [FILE CONTENT ...]
# FILE is relative to etc/apt; the output is standard output, or the message's first words
# when the status is 1.
check() {
  local name=$1 status=$2 expected=$3
  shift 3
  local root="$work/$name"
  mkdir -p "$root/etc/apt/sources.list.d"
  while [ $# -gt 0 ]; do
    printf '%s\n' "$2" >"$root/etc/apt/$1"
    shift 2
  done
  local out err got
  out=$(bash "$script" --root "$root" bookworm 2>"$work/err")
  got=$?
  err=$(cat "$work/err")
  [ "$got" -eq 1 ] && out=${err:0:${#expected}}
  if [ "$got" -ne "$status" ] || [ "$out" != "$expected" ]; then
    echo "FAIL $name: status $got (wanted $status)"
    echo "  got:    ${out//$'\n'/$'\n          '}"
    echo "  wanted: ${expected//$'\n'/$'\n          '}"
    failures=$((failures + 1))
  fi
}

check one-line-forms 0 \
  "deb http://ftp.de.debian.org/debian bookworm main contrib
deb http://security.debian.org/debian-security bookworm-security main" \
  sources.list "# the main archive
deb-src http://deb.debian.org/debian bookworm main
deb [ arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg ] http://ftp.de.debian.org/debian bookworm main contrib
deb https://download.docker.com/linux/debian bookworm stable
deb [signed-by=/usr/share/keyrings/vendor.gpg] https://vendor.example/debian bookworm main
deb file:/srv/mirror bookworm main" \
  sources.list.d/security.list \
  "deb http://security.debian.org/debian-security bookworm-security main  # updates"

check deb822-forms 0 \
  "deb http://one.example/debian bookworm main non-free-firmware
deb http://two.example/debian bookworm main non-free-firmware
deb http://one.example/debian bookworm-updates main non-free-firmware
deb http://two.example/debian bookworm-updates main non-free-firmware" \
  sources.list.d/debian.sources "# two mirrors
Types: deb deb-src
URIs: http://one.example/debian
 http://two.example/debian
Suites: bookworm bookworm-updates bookworm-backports
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Enabled: no
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main" \
  sources.list.d/vendor.sources "types: deb
uris: https://vendor.example/apt
suites: bookworm
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBF
 -----END PGP PUBLIC KEY BLOCK-----"

check the-release-first 0 \
  "deb https://deb.example/debian bookworm main
deb http://security.example/debian-security bookworm-security main" \
  sources.list.d/a.list "deb http://security.example/debian-security bookworm-security main" \
  sources.list.d/b.sources "Types: deb
URIs: https://deb.example/debian
Suites: bookworm
Components: main"

message="apt-archive: no apt source of this machine offers Debian bookworm"
check no-files 1 "$message"
check only-security 1 "$message" \
  sources.list "deb http://security.debian.org/debian-security bookworm-security main"
check other-releases-and-sources 1 "$message" \
  sources.list "deb http://deb.debian.org/debian trixie main
deb-src http://deb.debian.org/debian bookworm main
# deb http://deb.debian.org/debian bookworm main" \
  sources.list.d/disabled.sources "Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Enabled: no"

[ "$failures" -eq 0 ] && echo "apt-archive: every case as wanted"
exit $((failures > 0))
