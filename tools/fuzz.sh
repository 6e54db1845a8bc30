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
# The targets, their corpus folders, input lengths and time limits: tests/fuzz/targets.txt.
declare -A corpus_of=() max_len_of=() timeout_of=()
targets=()
while read -r target corpus max_len timeout _; do
  targets+=("$target")
  corpus_of[$target]=$corpus
  max_len_of[$target]=$max_len
  timeout_of[$target]=$timeout
done < <(awk '!/^#/ && NF' "$root/tests/fuzz/targets.txt")
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
  for target in "${targets[@]}"; do
    [ -n "${corpus_of[$target]+set}" ] || { echo "fuzz.sh: $target is not in tests/fuzz/targets.txt" >&2; exit 2; }
  done
fi

mode=fuzz
seconds=60
case "${1:-}" in
  --smoke) mode=smoke ;;
  "") ;;
  *[!0-9]*) echo "usage: $0 [--smoke | SECONDS]" >&2; exit 2 ;;
  *) seconds="$1" ;;
esac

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
  seeds="$corpus_src/${corpus_of[$target]}"
  dict="$root/tests/fuzz/$target.dict"
  opts=(-max_len="${max_len_of[$target]}" -timeout="${timeout_of[$target]}" -rss_limit_mb=2048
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
