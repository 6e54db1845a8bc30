#!/usr/bin/env bash
# Renders the main window, the completion dialog, the die picture and the
# report viewer (reports, a study's map with an optimisation over it, the
# histograms of a tolerance study, an operating window's dies, a fitted law)
# to PNG files in docs/screenshots/ (make screenshot).  Draws on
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
batch="$build/bin/tarnivel-batch"
"$batch" -o Die-A.txt >/dev/null
"$batch" -o Die-B.txt --set TaperGamma=0.3 --set Lend1=2.2 >/dev/null
# The viewer's summary shows each report's time: a fixed one, so that the
# pictures come out the same on every run.
touch -d "2026-06-01 09:00:00" Die-A.txt Die-B.txt

# Studies in the viewer: the uniformity map of a 60 x 60 grid of the cavity
# taper and the far-end slot length (precise mode), the optimiser's dies tried
# in the same box over it, and a list of dies with machining tolerances on
# the slot gaps and lengths (a fixed seed, so the pictures repeat).
"$batch" --sweep TaperGamma=-0.5:1.5:60 --sweep Lend1=1:3:60 --mode precise --csv taper-lend.csv
"$batch" --optimise TaperGamma=-0.5:1.5 --optimise Lend1=1:3 -j 1 --csv optimise.csv -o optimum.txt >/dev/null
awk 'BEGIN {
  srand(7); print "H1,H2,Lin1,Lend1"
  for (k = 0; k < 2000; ++k) {
    line = ""
    split("0.04 0.04 3 2.5", mean, " "); split("0.0004 0.0004 0.01 0.01", sd, " ")
    for (c = 1; c <= 4; ++c) {
      # Box-Muller: a normal deviate from two uniform ones
      g = sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand())
      line = line (c > 1 ? "," : "") sprintf("%.6g", mean[c] + sd[c] * g)
    }
    print line
  }
}' > tolerances.csv
"$batch" --cases tolerances.csv --csv tolerance-study.csv
# An operating window of nine points (three flow rates x three melts),
# optimised over the same box: the start, the optimum at the first point and
# the window optimum at every point.
printf 'label,Qin,PowerN\nnominal,33,0.5\n' > window.csv
for q in 15 33 60; do for n in 0.4 0.5 0.6; do
  [ "$q,$n" = "33,0.5" ] || printf 'Q%s n%s,%s,%s\n' "$q" "$n" "$q" "$n" >> window.csv
done; done
"$batch" --window window.csv --optimise TaperGamma=-0.5:1.5 --optimise Lend1=1:3 --points-csv window-dies.csv >/dev/null
# A Cross law with an Arrhenius shift fitted to rheometer data at three
# temperatures (made up from the law with 2 % scatter, a fixed seed).
awk 'BEGIN {
  srand(3); print "shear_rate_1_s,viscosity_Pa_s,temperature_C"
  split("0.1 0.3 1 3 10 30 100 300 1000 3000", rates, " ")
  for (t = 190; t <= 230; t += 20) {
    aT = exp(45000 / 8.314462618 * (1 / (t + 273.15) - 1 / 483.15))
    for (k = 1; k <= 10; ++k) {
      g = sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand())
      eta = aT * 2400 / (1 + (0.35 * aT * rates[k]) ^ 0.68) * (1 + 0.02 * g)
      printf "%s,%.5g,%d\n", rates[k], eta, t
    }
  }
}' > ldpe.csv
"$build/bin/tarnivel-fit" ldpe.csv --law cross --shift arrhenius --name "LDPE film grade" -o ldpe.toml >/dev/null
run_qt "$view_tool" "$out" Die-A.txt Die-B.txt taper-lend.csv optimise.csv tolerance-study.csv window-dies.csv ldpe.toml
