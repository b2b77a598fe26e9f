#!/bin/sh
# Compiler launcher of the target that makes the test programs' precompiled
# header. The header's bytes name the checkout it was made in, so ccache would
# cache the test files per checkout; it reads <header>.sum in their place
# (pch_external_checksum), written here from what the header was made of: the
# compile's options that name no path and the text of every file it read.
set -e
"$@"
out= dep= prev= opts=
for arg; do
  case $prev in
    -o) out=$arg ;;
    -MF) dep=$arg ;;
  esac
  case $arg in */*) ;; *) opts="$opts $arg" ;; esac
  prev=$arg
done
case $out in *.pch|*.gch) ;; *) exit 0 ;; esac
files=$(sed -e 's/^[^:]*://' -e 's/\\$//' "$dep")
# shellcheck disable=SC2086 # one file a word
{ echo "$opts"; cat $files; } | sha256sum > "$out.sum"
