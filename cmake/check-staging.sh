#!/usr/bin/env bash
# check-staging.sh PROGRAM... -- LIBRARY...
# Fails when a program carries what tests stage in the platform layers: a
# function or global that one of the layers' test libraries (LIBRARY...)
# defines, or a name of the staging itself (dialogs driven and message boxes
# answered by tests, failures staged in DirectInput or DirectSound, the
# loopback sound device, SDL's virtual joysticks, the recording Direct3D back
# end and the choice of it, module versions set by tests), which belongs in
# those libraries. The layers keep one seam each, their TestHooks, which the
# test libraries fill.
set -euo pipefail
programs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do programs+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ ${#programs[@]} -gt 0 ] && [ $# -gt 0 ] || { echo "usage: $0 PROGRAM... -- LIBRARY..." >&2; exit 2; }

staging='dlgtest::|AfxTesting|dinputtest::|VirtualJoystick|SDL_Joystick[A-Za-z]*Virtual|DSoundFailNext|DSoundClearFaults|DSound[A-Za-z]*Loopback|d3d8rec::|D3D8Select|D3D8Recording|D3D8Call|d3d8::Record|RecordingDirect3D|MmsysSetFileVersion'

# A file without a symbol table (a stripped program) cannot be checked: nm
# says "no symbols" and lists nothing, which would read as nothing staged.
symbols_of() {
  local listed
  listed=$(nm -C "$@" 2>/dev/null) || { echo "${*: -1}: nm cannot read it" >&2; exit 2; }
  grep -qE '^[0-9a-f ]+ [^ ] ' <<<"$listed" || { echo "${*: -1}: no symbols to check (stripped?)" >&2; exit 2; }
  printf '%s\n' "$listed"
}

# The functions and globals the test libraries define, by name.
defined=$(for lib in "$@"; do
  symbols_of --defined-only "$lib" | sed -nE 's/^[0-9a-f]+ [TDBR] //p' || exit 2
done | sort -u)
[ -n "$defined" ] || { echo "the test libraries define nothing" >&2; exit 2; }

bad=0
for program in "${programs[@]}"; do
  symbols=$(symbols_of "$program" | sed -E 's/^[0-9a-f ]+ [^ ] //; s/@.*$//' | sort -u)
  found=$( { grep -E "$staging" <<<"$symbols" || true; comm -12 <(printf '%s\n' "$defined") <(printf '%s\n' "$symbols"); } | sort -u)
  if [ -n "$found" ]; then
    echo "$(basename "$program") carries what tests stage:"
    sed 's/^/  /' <<<"$found"
    bad=1
  else
    echo "$(basename "$program"): nothing staged by tests"
  fi
done
exit $bad
