#!/usr/bin/env bash
# Checks the places that repeat a list against the list itself:
#
#   bash tools/check-lists.sh layers      .clang-tidy's header filter, the layer
#                                         tables of docs/ARCHITECTURE.md and of
#                                         the README against tools/layers.txt
#   bash tools/check-lists.sh fuzz        the fuzz sources, dictionaries, corpus
#                                         folders and the README's table of fuzz
#                                         targets against tests/fuzz/targets.txt
#   bash tools/check-lists.sh solver-map  solver/MiscCalcUnit.h includes every
#                                         header of solver/ and names it in its table
#
# ROOT (default: the project folder) may follow the mode.  ctest runs every mode.
set -euo pipefail

mode="${1:?usage: check-lists.sh layers|fuzz|solver-map [ROOT]}"
root="${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"
status=0
fail() { echo "$*" >&2; status=1; }

# "a b c" twice, as sorted lines, and the lines only one of them has.
differ() {  # differ WHAT EXPECTED ACTUAL
  local missing extra
  missing="$(comm -23 <(tr ' ' '\n' <<<"$2" | sed '/^$/d' | sort -u) <(tr ' ' '\n' <<<"$3" | sed '/^$/d' | sort -u))"
  extra="$(comm -13 <(tr ' ' '\n' <<<"$2" | sed '/^$/d' | sort -u) <(tr ' ' '\n' <<<"$3" | sed '/^$/d' | sort -u))"
  [[ -z "$missing" ]] || fail "$1 lacks: $(echo $missing)"
  [[ -z "$extra" ]] || fail "$1 has, beyond the list: $(echo $extra)"
}

case "$mode" in
  layers)
    folders="$(awk '!/^#/ && NF {print $1}' tools/layers.txt | tr '\n' ' ')"
    ranked="$(awk '!/^#/ && NF {print $1 ":" $2}' tools/layers.txt | tr '\n' ' ')"
    for folder in $folders; do [[ -d "$folder" ]] || fail "tools/layers.txt: no folder $folder/"; done

    # .clang-tidy: HeaderFilterRegex: '/(solver|report|...)/'
    filter="$(sed -n "s/^HeaderFilterRegex: *'\(.*\)'$/\1/p" .clang-tidy)"
    expected="/($(tr ' ' '|' <<<"${folders% }"))/[^/]*\\.h\$"
    [[ "$filter" == "$expected" ]] || fail ".clang-tidy: HeaderFilterRegex is '$filter', the layers give '$expected'"

    # docs/ARCHITECTURE.md: rows "| 3 | \`optimise/\` | ... |" of the layer table.
    table="$(awk -F'|' '/^\| rank \| folder/ {on = 1; next} on && !/^\|/ {exit}
      on && $2 ~ /^ *[0-9]+ *$/ {rank = $2; gsub(/ /, "", rank); n = split($3, f, ","); for (i = 1; i <= n; ++i) {
        name = f[i]; gsub(/[ `\/]/, "", name); print name ":" rank } }' docs/ARCHITECTURE.md | tr '\n' ' ')"
    differ "docs/ARCHITECTURE.md's layer table (folder:rank)" "$ranked" "$table"

    # README: a row "| \`folder/\` | ... |" of the layout table for every layer.
    for folder in $folders; do
      grep -q "^| \`$folder/\` |" README.md || fail "README.md: the layout table has no row for $folder/"
    done
    ((status)) || echo "check-lists: the header filter and the layer tables name the layers of tools/layers.txt"
    ;;

  fuzz)
    list="$(awk '!/^#/ && NF {print $1}' tests/fuzz/targets.txt | tr '\n' ' ')"
    sources="$(cd tests/fuzz && ls *Fuzz.cpp | sed 's/\.cpp$//' | tr '\n' ' ')"
    differ "tests/fuzz/*Fuzz.cpp" "$list" "$sources"
    corpora="$(awk '!/^#/ && NF {print $2}' tests/fuzz/targets.txt | tr '\n' ' ')"
    differ "tests/fuzz/corpus/" "$corpora" "$(cd tests/fuzz/corpus && ls -d */ | tr -d / | tr '\n' ' ')"
    for corpus in $corpora; do
      [[ -n "$(ls -A "tests/fuzz/corpus/$corpus" 2>/dev/null)" ]] || fail "tests/fuzz/corpus/$corpus/ holds no seed input"
    done
    for dict in tests/fuzz/*.dict; do
      name="$(basename "$dict" .dict)"
      [[ " $list " == *" $name "* ]] || fail "$dict belongs to no fuzz target"
    done
    while read -r target _ max_len timeout _; do
      [[ "$max_len" =~ ^[1-9][0-9]*$ && "$timeout" =~ ^[1-9][0-9]*$ ]] ||
        fail "tests/fuzz/targets.txt: $target's max_len and timeout must be whole numbers"
    done < <(awk '!/^#/ && NF' tests/fuzz/targets.txt)
    # README: the table of fuzz targets, rows "| \`DataFileFuzz\` | ...".
    documented="$(sed -n 's/^| `\([A-Za-z]*Fuzz\)` |.*/\1/p' README.md | tr '\n' ' ')"
    differ "README.md's table of fuzz targets" "$list" "$documented"
    ((status)) || echo "check-lists: sources, corpora, dictionaries and the README name the targets of tests/fuzz/targets.txt"
    ;;

  solver-map)
    map=solver/MiscCalcUnit.h
    headers="$(cd solver && ls *.h | grep -vx MiscCalcUnit.h | tr '\n' ' ')"
    included="$(sed -n 's/^#include "solver\/\([^"]*\)"$/\1/p' "$map" | tr '\n' ' ')"
    differ "$map's includes" "$headers" "$included"
    # The table: comment lines before the first include, a header in the second column.
    named="$(awk '/^#/ {exit} /^\/\/ / {for (i = 2; i <= NF; ++i) if ($i ~ /^[A-Za-z]+\.h$/) print $i}' "$map" |
      grep -vx MiscCalcUnit.h | tr '\n' ' ' || true)"
    differ "$map's table of stages" "$headers" "$named"
    ((status)) || echo "check-lists: $map includes and names every header of solver/"
    ;;

  *) echo "usage: check-lists.sh layers|fuzz|solver-map [ROOT]" >&2; exit 2 ;;
esac
exit "$status"
