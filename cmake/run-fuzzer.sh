#!/usr/bin/env bash
# Runs a libFuzzer target for a few seconds on a scratch copy of its seed corpus,
# so that the checked-in corpus is never modified. On a finding the report is
# printed from its first line (what failed and where), not only its tail;
# the decoders' own log lines ("[mjpeg @ 0x...] ...") are left out of it.
set -uo pipefail
target=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp -r "$corpus"/. "$work/corpus"/
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  sed -n '/^==[0-9]*==\|^allocation bound\|^INFO: Running with entropic/,$p' "$work/log" | grep -v '^#[0-9]\|^\[[[:alnum:]_ ]* @ 0x[[:xdigit:]]*\]' | head -n 80
  for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -f "$crash" ] && echo "input: $(basename "$crash") (base64) $(base64 -w0 "$crash" | head -c 4000)"
  done
else
  tail -n 20 "$work/log"
fi
exit $status
