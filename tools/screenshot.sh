#!/usr/bin/env bash
# Renders the main window, the completion dialog and the die picture to PNG
# files in docs/screenshots/ (make screenshot).  Draws on a virtual X server
# (Xvfb), as on a desktop, so no display is needed; without xvfb-run it falls
# back to Qt's offscreen platform.  The fonts are the ones the program uses.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build}"
tool="$build/bin/tarnivel-screenshot"
out="$root/docs/screenshots"

if [ ! -x "$tool" ]; then
  echo "screenshot: $tool is missing; build first (make build)" >&2
  exit 1
fi

# The folder lists show the working folder, so render from a fixed one with a
# few files in it: the pictures then come out the same on every machine.
work="${TMPDIR:-/tmp}/tarnivel-docs"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Cases/Archive"
touch "$work/Cases/Result.txt" "$work/Cases/Die-A.txt" "$work/Cases/Die-B.txt"

mkdir -p "$out"
cd "$work/Cases"
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$tool" "$out"
else
  QT_QPA_PLATFORM=offscreen "$tool" "$out"
fi
