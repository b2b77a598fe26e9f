#!/usr/bin/env bash
# Fails when the stand-in library defines a function that one of the real
# libraries defines too: programs link them as one rescanned group, where the
# linker would silently keep whichever definition it met first.
set -euo pipefail
standins=$1
shift
defined() { nm -C --defined-only "$1" | awk '$2 == "T" { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | sort -u; }
clashes=$(comm -12 <(defined "$standins") <(for lib in "$@"; do defined "$lib"; done | sort -u))
if [ -n "$clashes" ]; then
  echo "defined by a stand-in and by its owner (delete the stand-in's):"
  echo "$clashes"
  exit 1
fi
