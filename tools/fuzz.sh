#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang++ (AddressSanitizer and
# UndefinedBehaviorSanitizer on, coverage in the core libraries) and runs them.
#
#   bash tools/fuzz.sh --smoke     replay each target's corpus, then fuzz a few
#                                  seconds from it; fails on any finding
#   bash tools/fuzz.sh [SECONDS]   fuzz each target for SECONDS (default 60)
#                                  with a working corpus under build-fuzz/corpus
#
# FUZZ_TARGETS (names separated by spaces) picks some of the targets.
#
# Findings are written to build-fuzz/findings/; add a fixed one to
# tests/fuzz/corpus/<target>/ so that it is replayed from then on.
# Environment: FUZZ_BUILD (build folder), FUZZ_JOBS (compile jobs),
# FUZZ_SMOKE_SECONDS (fuzzing time per target in --smoke, default 3).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"
corpus_src="$root/tests/fuzz/corpus"
targets=(DataFileFuzz TextToFloatFuzz FormatRealFuzz CommandLineFuzz CalculationFuzz MaterialFileFuzz RheometerDataFuzz
         WindowFileFuzz StudyTableFuzz MaterialCalculationFuzz)
if [ -n "${FUZZ_TARGETS:-}" ]; then read -r -a targets <<<"$FUZZ_TARGETS"; fi

mode=fuzz
seconds=60
case "${1:-}" in
  --smoke) mode=smoke ;;
  "") ;;
  *[!0-9]*) echo "usage: $0 [--smoke | SECONDS]" >&2; exit 2 ;;
  *) seconds="$1" ;;
esac

# The longest input each target looks at: data files with very long lines,
# number texts with many digits, the 17 bytes of one FormatReal call, command
# lines of a few dozen arguments, 21 parameter texts, material files up to the
# reader's own 1 MiB (a key nested deep enough to overflow the parser's stack
# takes 460 KB), tables of rheometer data and a study CSV of a few dozen rows.
max_len() {
  case "$1" in
    DataFileFuzz) echo 65536 ;;
    TextToFloatFuzz) echo 2048 ;;
    FormatRealFuzz) echo 17 ;;
    CommandLineFuzz) echo 1024 ;;
    CalculationFuzz) echo 1024 ;;
    WindowFileFuzz) echo 4096 ;;
    MaterialFileFuzz) echo 1048576 ;;
    RheometerDataFuzz) echo 4096 ;;
    MaterialCalculationFuzz) echo 1024 ;;
    StudyTableFuzz) echo 8192 ;;
  esac
}

# Seconds one input may take before it counts as a hang.  A calculation runs
# the solver twice under the sanitizers, slow on a busy machine.
unit_timeout() {
  case "$1" in
    CalculationFuzz | MaterialCalculationFuzz) echo 60 ;;
    CommandLineFuzz) echo 30 ;;
    *) echo 10 ;;
  esac
}

corpus_name() {
  case "$1" in
    DataFileFuzz) echo data_file ;;
    TextToFloatFuzz) echo text_to_float ;;
    FormatRealFuzz) echo format_real ;;
    CommandLineFuzz) echo command_line ;;
    CalculationFuzz) echo calculation ;;
    WindowFileFuzz) echo window_file ;;
    MaterialFileFuzz) echo material_file ;;
    RheometerDataFuzz) echo rheometer_data ;;
    MaterialCalculationFuzz) echo material_calculation ;;
    StudyTableFuzz) echo study_table ;;
  esac
}

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ not found (make deps installs it)" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNIVEL_CORE_ONLY=ON -DTARNIVEL_SANITIZE=ON -DTARNIVEL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/findings"

status=0
for target in "${targets[@]}"; do
  bin="$build/bin/$target"
  seeds="$corpus_src/$(corpus_name "$target")"
  dict="$root/tests/fuzz/$target.dict"
  opts=(-max_len="$(max_len "$target")" -timeout="$(unit_timeout "$target")" -rss_limit_mb=2048
        -artifact_prefix="$build/findings/$target-" -print_final_stats=1)
  [ -f "$dict" ] && opts+=(-dict="$dict")

  if [ "$mode" = smoke ]; then
    # Every corpus file once (regression cases included), then a short run
    # that mutates them in a scratch corpus, so the repository stays untouched.
    work="$(mktemp -d "$build/smoke-XXXXXX")"
    log="$work/log"
    if "$bin" "${opts[@]}" -runs=0 "$work" "$seeds" >"$log" 2>&1 &&
       "$bin" "${opts[@]}" -max_total_time="${FUZZ_SMOKE_SECONDS:-3}" "$work" "$seeds" >>"$log" 2>&1; then
      echo "$target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}') executions, no finding"
      rm -rf "$work"
    else
      echo "$target: FINDING (log in $log)"; tail -40 "$log"; status=1
    fi
  else
    work="$build/corpus/$target"
    mkdir -p "$work"
    cp -n "$seeds"/* "$work"/ 2>/dev/null || true
    log="$build/$target.log"
    if "$bin" "${opts[@]}" -max_total_time="$seconds" "$work" >"$log" 2>&1; then
      execs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')"
      echo "$target: $execs executions in ${seconds} s, corpus $(ls "$work" | wc -l) inputs, no finding"
    else
      echo "$target: FINDING (log in $log)"; tail -40 "$log"; status=1
    fi
  fi
done
exit "$status"
