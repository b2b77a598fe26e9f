#!/usr/bin/env bash
# check-seams.sh HEADER... -- LIBRARY...
# Fails when a function or global declared in a seam header is defined by none
# of the libraries the programs link, or by more than one of them: programs
# link the game libraries as one rescanned group, where the linker would
# silently keep whichever definition it met first. Names are matched without
# their parameters, so that a declaration whose parameters drifted from the
# owner's is caught as well.
set -euo pipefail
headers=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do headers+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ ${#headers[@]} -gt 0 ] && [ $# -gt 0 ] || { echo "usage: $0 HEADER... -- LIBRARY..." >&2; exit 2; }

# The names a header declares at namespace scope: functions without a body and
# extern globals, qualified by their namespaces. Class, enum and function bodies
# are skipped.
declared() {
  sed -e 's://.*$::' -e '/^[[:space:]]*#/d' "$1" | tr '\n' ' ' | sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/::g' \
    -e 's/\([;{}]\)/\n\1\n/g' |
    awk '
      function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
      function scope(   s, i) { s = ""; for (i = 1; i <= depth; i++) if (ns[i] != "") s = s ns[i] "::"; return s }
      $0 != ";" && $0 != "{" && $0 != "}" { stmt = stmt " " $0; next }
      {
        text = trim(stmt); stmt = ""
        if (skip > 0) {  # inside a class, enum or function body
          if ($0 == "{") skip++; else if ($0 == "}") skip--
          if (skip == 0) stmt = pending  # a type keeps its declarator to the semicolon
          next
        }
        if ($0 == "{") {
          if (text ~ /^namespace([ \t]+[A-Za-z_][A-Za-z0-9_:]*)?$/) { ns[++depth] = trim(substr(text, 10)); next }
          if (text ~ /^extern[ \t]+"C"$/) { ns[++depth] = ""; next }
          pending = (text ~ /^(typedef[ \t]+)?(class|struct|enum|union)([ \t]|$)/) ? "typedef" : ""
          skip = 1
          next
        }
        if ($0 == "}") { if (depth > 0) depth--; next }
        if (text ~ /^(typedef|using|template|static_assert|friend|class|struct|enum|union|constexpr|static|inline)([ \t(]|$)/) next
        if (text ~ /^extern[ \t]/) {
          if (text ~ /\(/) next  # a pointer to a function
          sub(/\[.*$/, "", text)
          if (match(text, /[A-Za-z_][A-Za-z0-9_]*[ \t]*$/)) print scope() trim(substr(text, RSTART))
          next
        }
        p = index(text, "(")
        if (p == 0 || substr(text, 1, p) ~ /=/) next
        head = trim(substr(text, 1, p - 1))
        if (match(head, /[A-Za-z_][A-Za-z0-9_:]*$/)) print scope() substr(head, RSTART)
      }'
}

# The functions and globals an archive defines, by name.
defined() { nm -C --defined-only "$1" | awk '$2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); sub(/\(.*/, ""); print }' | sort -u; }

seams=$(for header in "${headers[@]}"; do declared "$header" | sed "s|\$|\t${header#"$PWD/"}|"; done)
[ -n "$seams" ] || { echo "no declarations found in the seam headers" >&2; exit 2; }
definitions=$(for lib in "$@"; do defined "$lib" | sed "s|\$|\t$(basename "$lib")|"; done)

awk -F '\t' -v libraries=$# '
  FNR == NR { if (!(($1, $2) in seen)) where[$1] = where[$1] " " $2; seen[$1, $2] = 1; next }
  ($1 in where) { owners[$1] = owners[$1] " " $2; count[$1]++ }
  END {
    for (name in where) {
      if (count[name] == 0) { print "no owner:       " name " (declared in" where[name] ")"; bad = 1 }
      else if (count[name] > 1) { print "several owners: " name " (declared in" where[name] "; defined by" owners[name] ")"; bad = 1 }
      else n++
    }
    if (!bad) print n " seam names, each defined by one of the " libraries " libraries"
    exit bad
  }' <(printf '%s\n' "$seams") <(printf '%s\n' "$definitions") | sort
