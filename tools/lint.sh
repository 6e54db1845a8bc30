#!/usr/bin/env bash
# Runs the pinned clang-tidy with the checks of .clang-tidy over the project's
# own sources, the folders of tools/layers.txt, using the compile commands of
# the build folder; then the layer check.  Any finding fails it.
#
#   bash tools/lint.sh [BUILD_DIR] [FILE...]   default: build, every source
#
# LINT_JOBS sets the number of clang-tidy processes (default: nproc).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${1:-build}"
shift || true
tidy="${CLANG_TIDY:-clang-tidy-14}"
jobs="${LINT_JOBS:-$(nproc)}"
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "lint.sh: $build/compile_commands.json missing (make build writes it)" >&2
  exit 2
fi
bash tools/check-layers.sh

if (($#)); then
  sources=("$@")
else
  mapfile -t layers < <(awk '!/^#/ && NF {print $1}' tools/layers.txt)
  mapfile -t sources < <(git ls-files -- "${layers[@]/%//*.cpp}")
fi
# Only sources the build compiles have compile commands (the core-only and the
# full build differ); a source without one would be linted with guessed flags.
mapfile -t compiled < <(python3 -c 'import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"]), sys.argv[2]))' \
  "$build/compile_commands.json" "$root" | sort -u)
declare -A known=()
for file in "${compiled[@]}"; do known[$file]=1; done
checked=()
for file in "${sources[@]}"; do
  if [[ -n "${known[$file]+set}" ]]; then checked+=("$file"); else echo "lint: $file is not compiled in $build, skipped"; fi
done

# Each source in its own clang-tidy process, JOBS at a time.  A finding is an
# error (WarningsAsErrors in .clang-tidy), so clang-tidy's status tells.
log="$(mktemp -d)"
trap 'rm -rf "$log"' EXIT
printf '%s\n' "${checked[@]}" | nl -ba -w1 -s' ' |
  xargs -P "$jobs" -L 1 bash -c '"$0" -quiet -p "$1" "$4" >"$2/$3.log" 2>&1 || echo "$3 $4" >>"$2/failed"' \
    "$tidy" "$build" "$log"
if [[ -s "$log/failed" ]]; then
  sort -n "$log/failed" | while read -r n file; do
    echo "== $file"
    cat "$log/$n.log"
  done
  echo "lint: findings in $(wc -l <"$log/failed") of ${#checked[@]} sources" >&2
  exit 1
fi
echo "lint: ${#checked[@]} sources, no finding"
