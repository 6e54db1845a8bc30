#!/usr/bin/env bash
# Renders the main window, the completion dialog, the die picture and the
# report viewer to PNG files in docs/screenshots/ (make screenshot).  Draws on
# a virtual X server (Xvfb), as on a desktop, so no display is needed; without
# xvfb-run it falls back to Qt's offscreen platform.  The fonts are the ones
# the program uses.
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

# Runs a Qt program on a virtual X server, or offscreen without one.
run_qt() {
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}

mkdir -p "$out"
cd "$work/Cases"
run_qt "$tool" "$out"

# The report viewer, on two reports written by the batch front end: the
# default die, and the same die with a steeper cavity taper and a shorter
# slot at the far end.
view_tool="$build/bin/tarnivel-view-screenshot"
if [ ! -x "$view_tool" ] || [ ! -x "$build/bin/tarnivel-batch" ]; then
  echo "screenshot: $view_tool or tarnivel-batch is missing; build first (make build)" >&2
  exit 1
fi
"$build/bin/tarnivel-batch" -o Die-A.txt >/dev/null
"$build/bin/tarnivel-batch" -o Die-B.txt --set TaperGamma=0.3 --set Lend1=2.2 >/dev/null
run_qt "$view_tool" "$out" Die-A.txt Die-B.txt
