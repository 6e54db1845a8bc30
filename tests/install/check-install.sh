#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, as `make install` and the Debian
# package do, and checks what lands there: the programs and nothing else, a man
# page for each that renders without a warning, a valid desktop entry, icon and
# AppStream metadata.
#
#   check-install.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail

build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
version="$3"
# Not the configured prefix: the prefix given at install time must win.
prefix=/opt/tarnivel-test
app_id=org.tarnivel.Tarnivel

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root$prefix"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! DESTDIR="$scratch/root" cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi

mapfile -t programs < "$build/installed-programs.txt"
[ "${#programs[@]}" -ge 2 ] || fail "installed-programs.txt lists ${#programs[@]} programs: ${programs[*]}"

# --- exactly the expected files, all under the prefix ------------------------
expected=(
  "share/applications/$app_id.desktop"
  "share/applications/org.tarnivel.TarnivelView.desktop"
  "share/icons/hicolor/scalable/apps/tarnivel.svg"
  "share/metainfo/$app_id.metainfo.xml"
)
for program in "${programs[@]}"; do
  expected+=("bin/$program" "share/man/man1/$program.1")
done
# The Python package, when it is built: under a prefix other than /usr it goes
# to Debian's versioned dist-packages folder.
python_files=()
[ -f "$build/installed-python.txt" ] && mapfile -t python_files < <(grep . "$build/installed-python.txt")
expected+=("${python_files[@]}")
mapfile -t libraries < <(grep . "$build/installed-libraries.txt")
for library in "${libraries[@]}"; do
  expected+=("lib/tarnivel/$library")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$scratch/root" && find . \( -type f -o -type l \) | sed "s|^\./${prefix#/}/||" | sort) \
  >"$scratch/files.diff" || fail "installed files differ from the expected ones (< expected, > installed):
$(cat "$scratch/files.diff")"

# --- programs ----------------------------------------------------------------
export QT_QPA_PLATFORM=offscreen
cd "$scratch"
for program in "${programs[@]}"; do
  exe="$root/bin/$program"
  [ -x "$exe" ] || { fail "$program is not an executable file"; continue; }
  # An installed program must not look for libraries in the build folder,
  # and must find its own private ones where they are installed.
  if readelf -d "$exe" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$program keeps a run path into the build folder: $(readelf -d "$exe" | grep -E 'R(UN)?PATH')"
  fi
  missing="$(ldd "$exe" | grep 'not found')" && fail "$program cannot find libraries: $missing"
done
# The chart library is loaded at run time for a plot, through the run path.
if [ -x "$root/bin/tarnivel-batch" ]; then
  timeout 60 "$root/bin/tarnivel-batch" -o "$scratch/plot-report.txt" --plot "$scratch/plot.svg" >"$scratch/plot.log" 2>&1 &&
    [ -s "$scratch/plot.svg" ] || fail "the installed tarnivel-batch cannot plot: $(cat "$scratch/plot.log")"
fi
if [ -x "$root/bin/tarnivel-fit" ]; then
  printf 'shear_rate_1_s,viscosity_Pa_s\n0.1,2300\n1,1700\n10,650\n100,150\n1000,25\n' >"$scratch/rheometer.csv"
  timeout 60 "$root/bin/tarnivel-fit" "$scratch/rheometer.csv" --law cross -o "$scratch/resin.toml" \
    --plot "$scratch/fit.svg" >"$scratch/fit.log" 2>&1 &&
    [ -s "$scratch/resin.toml" ] && [ -s "$scratch/fit.svg" ] ||
    fail "the installed tarnivel-fit cannot fit and plot: $(cat "$scratch/fit.log")"
fi

# The installed Python package imports and solves, with nothing of the build tree.
if [ "${#python_files[@]}" -gt 0 ]; then
  python_path="$root/$(dirname "$(dirname "${python_files[0]}")")"
  answer="$(cd "$scratch" && PYTHONPATH="$python_path" /usr/bin/python3 -c \
    'import tarnivel; print(tarnivel.__file__.startswith("'"$python_path"'"), tarnivel.solve().outcome)' 2>&1)"
  [ "$answer" = "True converged" ] || fail "the installed Python package does not work: $answer"
fi

# --- man pages -----------------------------------------------------------------
for program in "${programs[@]}"; do
  page="$root/share/man/man1/$program.1"
  [ -f "$page" ] || continue
  warnings="$(groff -man -Tutf8 -ww -z "$page" 2>&1)"
  [ -z "$warnings" ] || fail "$program.1 renders with warnings:
$warnings"
  # Wide lines and no hyphenation, so that no option is split.
  rendered="$(LC_ALL=C.UTF-8 groff -man -Tutf8 -rLL=500n -rHY=0 -P-cbou "$page" 2>/dev/null)"
  grep -q "^NAME" <<<"$rendered" || fail "$program.1 has no NAME section"
  grep -qE "^ +$program - " <<<"$rendered" || fail "$program.1: the NAME line does not name $program"
  grep -qF "$version" <<<"$(grep '^\.TH' "$page")" || fail "$program.1: the title line does not carry version $version"
  if grep -qE '[0-9]+ here\)' "$page"; then
    fail "$program.1 describes the build machine: $(grep -E '[0-9]+ here\)' "$page")"
  fi

  if [ -f "$source/man/$program.1.in" ]; then
    continue  # a program without a command line: its page is hand-written
  fi
  # The page is made from --help, so the part before the hand-written
  # sections must list every option --help lists.
  help="$(timeout 20 "$root/bin/$program" --help 2>&1)" || fail "$program --help fails"
  generated="$(sed '/^EXIT STATUS/,$d' <<<"$rendered")"
  for option in $(grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' <<<"$help" | tr -d ' ,' | sort -u); do
    grep -qE -- "(^|[^A-Za-z-])$option([^A-Za-z-]|$)" <<<"$generated" || fail "$program.1 lacks the option $option of --help"
  done
  for section in FILES "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" <<<"$rendered" || fail "$program.1 lacks its hand-written $section section"
  done
  # --version, where --help lists it, prints the project's version.
  if grep -qE -- '(^|[ ,])--version([^A-Za-z-]|$)' <<<"$help"; then
    output="$(timeout 20 "$root/bin/$program" --version 2>&1)"
    [ "$output" = "$program $version" ] || fail "$program --version prints '$output', not '$program $version'"
  fi
done

# --- desktop entry, icon, metadata ---------------------------------------------
for desktop in "$root"/share/applications/*.desktop; do
  # It prints hints and warnings with status 0: any output is a finding.
  out="$(desktop-file-validate "$desktop" 2>&1)"
  [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate:
$out"
  exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
  [ -x "$root/bin/${exec_line%% *}" ] || fail "the desktop entry starts '$exec_line', which is not installed"
  icon="$(sed -n 's/^Icon=//p' "$desktop")"
  [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon '$icon' is not installed"
done
svg="$root/share/icons/hicolor/scalable/apps/tarnivel.svg"
[ -f "$svg" ] && { file -b "$svg" | grep -q "SVG" || fail "tarnivel.svg is not an SVG image: $(file -b "$svg")"; }

metainfo="$root/share/metainfo/$app_id.metainfo.xml"
if [ -f "$metainfo" ]; then
  out="$(appstreamcli validate --no-net --strict "$metainfo" 2>&1)" || fail "appstreamcli validate:
$out"
  # The whole tree: the metadata's launchable and icon must be installed.
  out="$(appstreamcli validate-tree --no-net --strict "$root" 2>&1)" || fail "appstreamcli validate-tree:
$out"
  for program in "${programs[@]}"; do
    grep -qF "<binary>$program</binary>" "$metainfo" || fail "the metadata does not list $program"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed ${programs[*]} and their files into $prefix: all checks pass"
