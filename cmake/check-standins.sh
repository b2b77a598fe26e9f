#!/usr/bin/env bash
# Fails when the stand-in library defines a function that one of the real
# libraries defines too: programs link them as one rescanned group, where the
# linker would silently keep whichever definition it met first. Functions are
# matched by name, so that a seam declaration whose parameters drifted from the
# owner's (and so still reaches the stand-in) is caught as well.
set -euo pipefail
standins=$1
shift
defined() { nm -C --defined-only "$1" | awk '$2 == "T" { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | sort -u; }
name() { sed 's/(.*//' | sort -u; }
owners=$(for lib in "$@"; do defined "$lib"; done | sort -u)
clashes=$(comm -12 <(defined "$standins" | name) <(name <<<"$owners"))
if [ -n "$clashes" ]; then
  echo "defined by a stand-in and by its owner (delete the stand-in's):"
  starting() { awk -v fn="$1(" 'index($0, fn) == 1'; }
  while read -r fn; do
    defined "$standins" | starting "$fn" | sed 's/^/  stand-in: /'
    starting "$fn" <<<"$owners" | sed 's/^/  owner:    /'
  done <<<"$clashes"
  exit 1
fi
