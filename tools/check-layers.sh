#!/usr/bin/env bash
# Fails when a file includes the header of a layer above its own.
#
#   bash tools/check-layers.sh [ROOT]     default: the project folder
#
# The layers and their ranks are those of tools/layers.txt: a folder includes
# headers of its own folder and of lower ranks only, never of another folder of
# its own rank.  tests/ and tools/ may include anything.
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

declare -A rank=()
while read -r folder layer_rank _; do
  rank[$folder]=$layer_rank
done < <(awk '!/^#/ && NF' tools/layers.txt)

status=0
for layer in "${!rank[@]}"; do
  [[ -d "$layer" ]] || continue
  while IFS=: read -r file line text; do
    included="${text#*\"}"
    included="${included%%\"*}"
    folder="${included%%/*}"
    [[ "$included" == */* && -n "${rank[$folder]+set}" ]] || continue
    if [[ "$folder" != "$layer" ]] && ((rank[$folder] >= rank[$layer])); then
      echo "$file:$line: $layer/ must not include $included (layer $folder/ is not below it)" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$layer" \
             --include='*.h' --include='*.cpp' --include='*.inl' || true)
done
if ((status == 0)); then echo "check-layers: every include goes to its own or a lower layer"; fi
exit "$status"
