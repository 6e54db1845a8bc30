#!/usr/bin/env bash
# Fails when a file includes the header of a layer above its own.
#
#   bash tools/check-layers.sh [ROOT]     default: the project folder
#
# The layers, lowest first; a folder includes headers of its own folder and of
# lower ranks only, never of a folder of its own rank:
#   0 solver/    model state, stages, both solving modes
#   1 report/    file formats
#   2 study/     what every front end shares
#   3 optimise/  the design optimiser
#     fit/       fitting material laws to rheometer data
#     charts/    Qt drawing, for the front ends
#   4 cli/ ui/ viewer/ python/ bench/   the front ends, none of which includes
#                another's headers
# tests/ and tools/ may include anything.
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

declare -A rank=([solver]=0 [report]=1 [study]=2 [optimise]=3 [fit]=3 [charts]=3
                 [cli]=4 [ui]=4 [viewer]=4 [python]=4 [bench]=4)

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
