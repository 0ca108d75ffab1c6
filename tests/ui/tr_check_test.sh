#!/usr/bin/env bash
# The translation check over the windows' sources finds nothing, and over its fixture finds
# exactly the texts marked there.
#   tr_check_test.sh SOURCE_DIR TEMPLATE.ts
set -euo pipefail
source_dir=$1
check="$source_dir/tests/ui/tr_check.sh"
fixture="$source_dir/tests/ui/fixtures/untranslated_texts.cpp"

"$check" "$source_dir"/ui/*.cpp

status=0
found=$("$check" "$fixture") || status=$?
[ "$status" -eq 1 ] || { echo "the check ended with $status on its fixture" >&2; exit 1; }
expected="$fixture:4: \"Orvane Example\"
$fixture:6: \"the team number\"
$fixture:7: \"&Port:\"
$fixture:8: \"Quit\"
$fixture:9: \"Orvane\"
$fixture:10: \"Add Bookmark\""
[ "$found" = "$expected" ] || { printf 'found:\n%s\nexpected:\n%s\n' "$found" "$expected" >&2; exit 1; }

# The template names each window's texts under its own class, as translators see them.
template=$2
grep -q '<name>LinkHealthWindow</name>' "$template" &&
  grep -q '<source>Orvane Link Health</source>' "$template" ||
  { echo "$template lacks the Link Health window's texts" >&2; exit 1; }
