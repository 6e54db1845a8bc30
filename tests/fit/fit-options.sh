#!/bin/bash
# tarnivel-fit's options for instrument exports, run on the real program:
# an export with a byte-order mark, semicolons, decimal commas, its own
# headers, a units row and a comment column gives the material file of the
# plain table, byte for byte below the comment block; units, --fix and
# --capillary apparent are said in the comment; wrong options are refused
# with status 1 and their message.
set -u
fit=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

printf 'shear_rate_1_s,viscosity_Pa_s\n0.1,3326\n0.5,2787\n2,1900\n10,1010\n50,420\n200,160\n1000,52\n' > plain.csv
printf '\xef\xbb\xbfShear Rate (1/s);Viscosity (Pa.s);comment\r\n1/s;Pa.s;\r\n0,1;3326;start\r\n0,5;2787;\r\n2;1900;"a; b"\r\n10;1010;\r\n50;420;\r\n200;160;\r\n1000;52;end\r\n' > export.csv
"$fit" plain.csv --law cross --name resin -o plain.toml > plain.out || fail "plain fit"
"$fit" export.csv --law cross --name resin -o export.toml --units-row --ignore comment \
  --columns "Shear Rate (1/s)=shear_rate_1_s, Viscosity (Pa.s)=viscosity_Pa_s" > export.out || fail "export fit"
cmp <(sed -n '/^name/,$p' plain.toml) <(sed -n '/^name/,$p' export.toml) || fail "the export's law differs from the plain table's"
grep -qx 'Read as semicolon-separated values with decimal commas.' export.out || fail "no word of the semicolons"
grep -qx '# Read as semicolon-separated values with decimal commas.' export.toml || fail "the file has no word of them"
grep -q 'semicolon' plain.out && fail "the plain table said to be semicolon-separated"

awk -F, 'NR == 1 { print "shear_rate_1_s,viscosity_Pa_s,temperature_C"; next } { print $1 "," $2 * 1000 ",463.15" }' \
  plain.csv > milli.csv
"$fit" milli.csv --law cross --viscosity-unit mPa.s --temperature-unit K --fix n=0.35 -o milli.toml > milli.out ||
  fail "mPa.s and K"
grep -qx 'Viscosities read in mPa.s, temperatures in K; shown in Pa.s and C.' milli.out || fail "no word of the units"
grep -qx '  n = 0.35 (fixed, not fitted)' milli.out || fail "n not fixed"
grep -qx 'n = 0.35' milli.toml || fail "n not written as fixed"
grep -q '^parameters = \["eta0", "lambda"\]$' milli.toml || fail "the fitted parameters not eta0 and lambda"
"$fit" plain.csv --law power-law --capillary apparent -o cap.toml > cap.out || fail "capillary"
grep -q "^Apparent capillary data, Weissenberg-Rabinowitsch corrected: local slope n' " cap.out || fail "no word of the correction"

refused() {
  local message=$1
  shift
  "$fit" "$@" -o refused.toml > /dev/null 2> refused.err
  local status=$?
  [ $status -eq 1 ] || fail "status $status for $*"
  [ "$(cat refused.err)" = "tarnivel-fit: $message" ] || fail "for $*: $(cat refused.err)"
  [ -e refused.toml ] && fail "a file written for $*"
}
refused "--fix takes NAME=VALUE, not 'a'" plain.csv --law cross --fix a
refused "--fix n: 'x' is not a number" plain.csv --law cross --fix n=x
refused "--columns Rate=rate: 'rate' is none of shear_rate_1_s, viscosity_Pa_s, temperature_C" plain.csv --law cross \
  --columns Rate=rate
refused "--columns takes HEADER=COLUMN items separated by commas, not 'Rate'" plain.csv --law cross --columns Rate
refused "--viscosity-unit must be Pa.s, mPa.s, P or cP, not 'mPas'" plain.csv --law cross --viscosity-unit mPas
refused "--temperature-unit must be C or K, not 'F'" plain.csv --law cross --temperature-unit F
refused "--capillary must be apparent, not 'true'" plain.csv --law cross --capillary true
"$fit" export.csv --law cross -o refused.toml 2> refused.err
[ $? -eq 2 ] || fail "the export without its options not refused with status 2"
grep -q 'line 1: column "Shear Rate (1/s)" is none of' refused.err || fail "the export's header: $(cat refused.err)"
exit $((failures > 0))
