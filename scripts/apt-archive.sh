#!/usr/bin/env bash
# Prints the Debian archive entries of this machine's own apt sources for one release, as
# one-line sources: "deb URI SUITE COMPONENT...", the release's own suite first (its URI is
# the mirror to bootstrap from), then its -updates and -security suites. scripts/package-test.sh
# builds its clean root from them, so it fetches from wherever this machine does and from
# nowhere else.
#   scripts/apt-archive.sh [--root DIR] RELEASE
# Reads DIR/etc/apt/sources.list, sources.list.d/*.list (one-line form) and
# sources.list.d/*.sources (deb822 form); DIR is / unless given. Only enabled binary ("deb")
# entries over http or https with the main component count, and none whose Signed-By names
# a keyring other than Debian's archive keyring (a clean root trusts no other). Without an
# entry for RELEASE itself, a message on standard error and exit status 1.
set -euo pipefail

root=/
if [ "${1:-}" = --root ]; then
  root=${2:?usage: apt-archive.sh [--root DIR] RELEASE}
  shift 2
fi
release=${1:?usage: apt-archive.sh [--root DIR] RELEASE}
[ $# -eq 1 ] || { echo "usage: apt-archive.sh [--root DIR] RELEASE" >&2; exit 2; }

etc="${root%/}/etc/apt"
shopt -s nullglob
lists=()
[ -f "$etc/sources.list" ] && lists+=("$etc/sources.list")
lists+=("$etc"/sources.list.d/*.list)
sources=("$etc"/sources.list.d/*.sources)

# "URI SUITE SIGNED-BY COMPONENT..." for every enabled deb entry; SIGNED-BY is "-" when absent.
entries() {
  if [ ${#lists[@]} -gt 0 ]; then
    awk '
      { sub(/#.*/, "") }
      $1 == "deb" {
        line = $0
        signed = "-"
        if (match(line, /\[[^]]*\]/)) {
          options = substr(line, RSTART + 1, RLENGTH - 2)
          line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
          if (match(options, /signed-by=[^ ]+/)) signed = substr(options, RSTART + 10, RLENGTH - 10)
        }
        n = split(line, f, /[ \t]+/)
        out = f[2] " " f[3] " " signed
        for (i = 4; i <= n; i++) if (f[i] != "") out = out " " f[i]
        if (n >= 4) print out
      }' "${lists[@]}"
  fi
  if [ ${#sources[@]} -gt 0 ]; then
    # Stanzas are separated by empty lines; field names are case-insensitive; a line that
    # starts with a blank continues the field before it.
    awk '
      function flush(   t, nt, nu, ns, i, j, deb, uris, suites, signed) {
        if (field["types"] != "" && tolower(field["enabled"]) !~ /^(no|false|0)$/) {
          nt = split(field["types"], t, /[ \t]+/)
          deb = 0
          for (i = 1; i <= nt; i++) if (t[i] == "deb") deb = 1
          if (deb) {
            # A path; a key written inline, or more than one, is no keyring of Debian'"'"'s.
            signed = field["signed-by"]
            gsub(/^[ \t]+|[ \t]+$/, "", signed)
            if (signed == "") signed = "-"
            else if (signed ~ /[ \t]/) signed = "inline"
            nu = split(field["uris"], uris, /[ \t]+/)
            ns = split(field["suites"], suites, /[ \t]+/)
            for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
              if (uris[i] != "" && suites[j] != "")
                print uris[i] " " suites[j] " " signed " " field["components"]
          }
        }
        delete field
        name = ""
      }
      FNR == 1 { flush() }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (name != "") field[name] = field[name] " " $0; next }
      {
        name = tolower(substr($0, 1, index($0, ":") - 1))
        field[name] = substr($0, index($0, ":") + 1)
        sub(/^[ \t]+/, "", field[name])
        sub(/[ \t]+$/, "", field[name])
      }
      END { flush() }' "${sources[@]}"
  fi
}

# Only the entries that a clean root of RELEASE can use, each once.
usable=$(entries | awk -v release="$release" '
  {
    uri = $1; suite = $2; signed = $3
    if (uri !~ /^https?:\/\//) next
    if (suite != release && suite != release "-updates" && suite != release "-security") next
    if (signed != "-" && signed !~ /^\/(usr\/share\/keyrings|etc\/apt\/trusted\.gpg\.d)\/debian-archive-[^\/]+$/) next
    main = 0; comps = ""
    for (i = 4; i <= NF; i++) { comps = comps " " $i; if ($i == "main") main = 1 }
    if (!main) next
    line = "deb " uri " " suite comps
    if (seen[line]++) next
    if (suite == release) own = own line "\n"; else rest = rest line "\n"
  }
  END { printf "%s%s", own, rest }')

if [ -z "$usable" ] || [ "$(echo "$usable" | head -n 1 | awk '{print $3}')" != "$release" ]; then
  echo "apt-archive: no apt source of this machine offers Debian $release (a 'deb' entry over" \
    "http or https with the main component, in $etc/sources.list, sources.list.d/*.list or" \
    "sources.list.d/*.sources); add your Debian mirror, as 'deb MIRROR $release main'" >&2
  exit 1
fi
echo "$usable"
