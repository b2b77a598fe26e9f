#!/usr/bin/env bash
# Runs a libFuzzer target for a few seconds on a scratch copy of its seed corpus,
# so that the checked-in corpus is never modified.
set -euo pipefail
target=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$corpus"/. "$work"/
"$target" -max_total_time="$seconds" -print_final_stats=1 "$work" 2>&1 | tail -n 20
