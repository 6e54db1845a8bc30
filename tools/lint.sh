#!/usr/bin/env bash
# Runs the pinned clang-tidy with the checks of .clang-tidy over the project's
# own sources, using the compile commands of the build folder.
#
#   bash tools/lint.sh [BUILD_DIR]     default: build
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${1:-build}"
tidy="${CLANG_TIDY:-clang-tidy-14}"
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "lint.sh: $build/compile_commands.json missing (make build writes it)" >&2
  exit 2
fi
bash tools/check-layers.sh
mapfile -t sources < <(git ls-files -- 'solver/*.cpp' 'report/*.cpp' 'study/*.cpp' 'optimise/*.cpp' 'fit/*.cpp' \
  'cli/*.cpp' 'ui/*.cpp' 'viewer/*.cpp' 'python/*.cpp' 'bench/*.cpp')
runner="$(command -v run-clang-tidy-14 || true)"
if [[ -n "$runner" ]]; then
  "$runner" -quiet -clang-tidy-binary "$tidy" -p "$build" -j "$(nproc)" "${sources[@]}"
else
  "$tidy" -quiet -p "$build" "${sources[@]}"
fi
