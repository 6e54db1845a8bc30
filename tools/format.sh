#!/usr/bin/env bash
# Formats the C++ sources with the pinned clang-format, or checks them.
#
#   bash tools/format.sh           rewrite every tracked source in place
#   bash tools/format.sh --check   list the files that differ; fail if any does
#
# The version is pinned because clang-format's output changes between major
# versions: a fresh machine must format exactly as a developer's.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$formatter" >/dev/null; then
  echo "format.sh: $formatter not found (make deps installs it)" >&2
  exit 2
fi

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.inl')

if [[ "${1:-}" == "--check" ]]; then
  unformatted=()
  for file in "${sources[@]}"; do
    [[ -f "$file" ]] || continue
    "$formatter" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
  done
  if ((${#unformatted[@]})); then
    echo "Not formatted (run 'make format'):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
  fi
  echo "format: ${#sources[@]} files checked"
else
  "$formatter" --style=file -i "${sources[@]}"
fi
