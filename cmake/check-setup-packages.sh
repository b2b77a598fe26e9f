#!/usr/bin/env bash
# Fails when the build or the scripts need a Debian package that scripts/setup
# does not install, naming it. What is needed: every package search of the
# CMake files, whatever option guards it (setup-probe replays them), the
# libraries linked by name, the headers the sources include and the programs
# the scripts and tests run. Each is mapped to a file on this machine and the
# file to its package (dpkg -S). A package passes when setup lists it, when it
# comes with the compilers (build-essential, clang) or when every Debian
# system has it (Essential or Priority required).
#   check-setup-packages.sh SOURCE_DIR WORK_DIR [C++ COMPILER]
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
cxx=${3:-c++}
command -v dpkg-query >/dev/null || { echo "not a Debian system: nothing to check"; exit 77; }

export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C

# ---- what scripts/setup installs ----
mapfile -t listed < <(sed -n '/^packages=(/,/^)/p' "$src/scripts/setup" | sed -e 's/#.*//' -e 's/packages=(//' -e 's/)//' |
  tr -s ' \t' '\n' | sed '/^$/d')
declare -A ok
for p in "${listed[@]}"; do ok[$p]="listed in scripts/setup"; done

# Installed packages that pass without being listed: the compilers' own and
# all they pull in, and those every Debian system has.
while IFS=$'\t' read -r p why; do ok[$p]=${ok[$p]:-$why}; done < <(
  dpkg-query -W -f='${Package}\t${Status}\t${Pre-Depends}, ${Depends}\t${Provides}\t${Essential}\t${Priority}\n' |
  awk -F'\t' '
    $2 ~ / installed$/ {
      installed[$1] = 1; deps[$1] = $3
      if ($5 == "yes" || $6 == "required") print $1 "\ton every Debian system"
      n = split($4, provided, ",")
      for (i = 1; i <= n; i++) { v = provided[i]; sub(/\(.*/, "", v); gsub(/ /, "", v); if (v != "") providers[v] = providers[v] " " $1 }
    }
    END {
      queue[1] = "build-essential"; queue[2] = "clang"; tail = 2
      for (head = 1; head <= tail; head++) {
        p = queue[head]
        if (p in seen) continue
        seen[p] = 1
        if (!(p in installed)) continue
        print p "\tcomes with the compilers"
        list = deps[p]; gsub(/\([^)]*\)/, "", list); gsub(/:[a-z0-9]+/, "", list); gsub(/[,|]/, " ", list)
        n = split(list, names, " ")
        for (i = 1; i <= n; i++) {
          queue[++tail] = names[i]
          m = split(providers[names[i]], alts, " ")
          for (j = 1; j <= m; j++) queue[++tail] = alts[j]
        }
      }
    }')

# ---- what is needed: KIND <tab> WHAT <tab> ASKED IN <tab> FILE ----
needs=$work/needs.tsv
cmake -S "$src/cmake/setup-probe" -B "$work/probe" -DCMAKE_CXX_COMPILER="$cxx" \
  -DKV_TREE="$src" -DKV_OUT="$needs" >"$work/probe.log" 2>&1 ||
  { cat "$work/probe.log"; echo "the package probe failed"; exit 1; }

# Headers: looked up where the compilers and the modules' -I folders put them.
dirs=()
for compiler in "$cxx" c++ clang++; do
  command -v "$compiler" >/dev/null || continue
  while read -r d; do dirs+=("$(realpath -m "$d")"); done < <("$compiler" -xc++ -E -v /dev/null 2>&1 >/dev/null |
    sed -n '/search starts here:/,/End of search list/p' | grep '^ /' | sed 's/ (framework directory)//')
done
while IFS=$'\t' read -r _ _ _ d; do dirs+=("$d"); done < <(grep '^include-dir' "$needs")
mapfile -t dirs < <(printf '%s\n' "${dirs[@]}" | awk '!seen[$0]++')
mapfile -t sources < <(cd "$src" && find . \( -path ./build -o -path ./.git \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.inl' \) -print | sed 's|^\./||' | sort)
mapfile -t tree < <(cd "$src" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print | sed 's|^\./||')
declare -A own
for f in "${tree[@]}"; do
  while [ -n "$f" ]; do own[$f]=1; [[ $f == */* ]] && f=${f#*/} || f=""; done
done
# One line for each header and way of including it: FILE <tab> LINE <tab> NAME <tab> ANGLE.
while IFS=$'\t' read -r file line name angle; do
  # The tree's own headers (by a path ending, or beside the includer).
  [ -n "${own[$name]:-}" ] && continue
  [ -e "$src/${file%/*}/$name" ] && continue
  path=-
  for d in "${dirs[@]}"; do
    if [ -e "$d/$name" ]; then path=$d/$name; break; fi
  done
  # A quoted name found nowhere is one the build generates.
  [ "$angle" = 0 ] && [ "$path" = - ] && continue
  printf 'header\t%s\t%s:%s\t%s\n' "$name" "$file" "$line" "$path" >>"$needs"
done < <(cd "$src" && grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${sources[@]}" |
  sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+).*/\1\t\2\t\4\t\3/' |
  awk -F'\t' '{ $4 = ($4 == "<") } !seen[$3 FS $4]++ { print $1 "\t" $2 "\t" $3 "\t" $4 }')

# Programs: the first word of each command of the shell scripts, and of the
# commands the tests hand to a shell (system, popen); a script's own
# functions are not programs. In: FILE <tab> TEXT lines; out: FILE <tab> WORD.
commands() {
  awk -F'\t' '
    # The line without its comment and without what single quotes hold (an
    # awk program, a pattern: arguments, never commands), except the script
    # handed to "sh -c" or to trap; quotes may span lines, so the state is
    # kept per file.
    function unquoted(file, text,    out, j, c, q) {
      q = quote[file]; out = ""
      for (j = 1; j <= length(text); j++) {
        c = substr(text, j, 1)
        if (q == "\047") { if (c == "\047") { q = ""; out = out " " }; continue }
        if (q == "c") { if (c == "\047") q = ""; out = out c; continue }
        if (c == "\\") { out = out substr(text, j, 2); j++; continue }
        if (q == "\"") { if (c == "\"") q = ""; out = out c; continue }
        if (c == "#" && (j == 1 || substr(text, j - 1, 1) ~ /[ \t]/)) break
        if (c == "\"") q = c
        else if (c == "\047" && out ~ /(-c|trap) $/) q = "c"
        else if (c == "\047") { q = c; continue }
        out = out c
      }
      quote[file] = q
      return out
    }
    FNR == 1 { split("", functions) }
    {
      file = $1; text = substr($0, length(file) + 2)
      if (match(text, /^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\(\)[ \t]*\{/)) {
        name = substr(text, RSTART, RLENGTH); gsub(/[ \t(){]/, "", name); functions[file, name] = 1
      }
      text = unquoted(file, text)
      gsub(/\|\||&&|[|;(]|\$\(|sh -c '\''/, "\n", text)
      n = split(text, parts, "\n")
      for (i = 1; i <= n; i++) {
        part = parts[i]
        sub(/^[ \t]+/, "", part)
        while (sub(/^[A-Za-z_][A-Za-z0-9_]*=[^ \t]*[ \t]+/, "", part)) {}
        while (sub(/^(exec|then|do|else|if|while|until|!|time|\$[A-Za-z_]+)[ \t]+/, "", part)) {}
        sub(/^(env|nice -n [0-9]+|timeout( -[a-z] [A-Z0-9]+)* [^ \t]+|unshare -[a-z]+|ip netns exec [^ \t]+)[ \t]+/, "", part)
        if (part ~ /-G Ninja/) words[file "\tninja"] = 1
        if (match(part, /^[A-Za-z][A-Za-z0-9_.+-]*/)) words[file "\t" substr(part, 1, RLENGTH)] = 1
      }
    }
    END { for (w in words) { split(w, f, "\t"); if (!((f[1], f[2]) in functions)) print w } }'
}
declare -A shell_word
while read -r w; do shell_word[$w]=1; done < <(compgen -b; compgen -k)
declare -A program_seen
while IFS=$'\t' read -r where word; do
  [ -n "${program_seen[$word]:-}" ] || [ -n "${shell_word[$word]:-}" ] && continue
  for d in /usr/sbin /usr/bin /sbin /bin; do
    if [ -f "$d/$word" ] && [ -x "$d/$word" ]; then
      program_seen[$word]=1
      printf 'program\t%s\t%s\t%s\n' "$word" "$where" "$d/$word" >>"$needs"
      break
    fi
  done
done < <(cd "$src" && {
  for script in scripts/* .ci/run $(find . \( -path ./build -o -path ./.git -o -path ./cmake/check-setup-packages.sh \) \
    -prune -o -name '*.sh' -print); do
    sed "s|^|${script#./}\t|" "$script"
  done
  grep -HE '(system|popen)[[:space:]]*\(|string (command|cmd)[[:space:]]*=' "${sources[@]}" |
    sed -E 's/^([^:]*):/\1\t/' | awk -F'\t' '{
      text = substr($0, length($1) + 2)
      while (match(text, /"[a-z][a-z0-9+.-]* [^"]*"/)) {
        print $1 "\t" substr(text, RSTART + 1, RLENGTH - 2); text = substr(text, RSTART + RLENGTH)
      }
    }'
} | commands | sort)

# ---- each file's package, against the list ----
# One dpkg -S for all files; on /usr-merged systems a package may have shipped
# the other path, which a second one tries.
declare -A owners
mapfile -t files < <(awk -F'\t' '$1 != "include-dir" && $4 ~ /^\// { print $4 }' "$needs" | sort -u)
lookup() {
  local prefix=$1 l
  shift
  [ $# -gt 0 ] || return 0
  while IFS= read -r l; do
    [[ $l == diversion* ]] || owners[$prefix${l##*: }]=${l%: *}
  done < <(dpkg -S "$@" 2>/dev/null || true)
}
lookup "" "${files[@]}"
others=()
for f in "${files[@]}"; do
  [ -n "${owners[$f]:-}" ] && continue
  case $f in /usr/*) others+=("${f#/usr}") ;; esac
done
lookup /usr "${others[@]}"
# A program reached through the alternatives: the file the link ends at.
for f in "${files[@]}"; do
  [ -n "${owners[$f]:-}" ] || [ ! -L "$f" ] && continue
  real=$(realpath "$f")
  line=$(dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null || true)
  [ -n "$line" ] && owners[$f]=${line%: *}
done
failures=0
declare -A reported
while IFS=$'\t' read -r kind what where file; do
  [ "$kind" = include-dir ] && continue
  case $file in
  +) continue ;;  # the compiler's own (Threads)
  -)
    echo "MISSING: $kind $what (asked in $where) is not on this machine: scripts/setup installs nothing that provides it"
    failures=$((failures + 1))
    continue ;;
  esac
  line=${owners[$file]:-}
  if [ -z "$line" ]; then
    echo "MISSING: $kind $what (asked in $where): $file belongs to no Debian package"
    failures=$((failures + 1))
    continue
  fi
  good="" first=""
  for p in ${line//,/ }; do
    p=${p%%:*}
    first=${first:-$p}
    [ -n "${ok[$p]:-}" ] && good=$p
  done
  if [ -z "$good" ]; then
    key="$first|$kind|$what"
    [ -n "${reported[$key]:-}" ] && continue
    reported[$key]=1
    echo "NOT IN scripts/setup: $first, for $kind $what (asked in $where; $file)"
    failures=$((failures + 1))
  fi
done <"$needs"

checked=$(grep -vc '^include-dir' "$needs" || true)
if [ "$failures" -gt 0 ]; then
  echo "$failures of $checked needs are not met by scripts/setup's packages; add them to its list"
  exit 1
fi
echo "scripts/setup's packages meet all $checked needs of the build, the sources and the scripts"
