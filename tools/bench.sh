#!/usr/bin/env bash
# make bench: the speed figures of the solver, the study and the batch start,
# each beside the figure recorded before the speed work.
#
# Times are Google Benchmark medians of REPETITIONS runs (CPU time for the
# solver, wall-clock and process CPU time for the study).  On a machine shared
# with other work they vary; the instruction counts (callgrind, when valgrind
# is installed) do not, and show the same ratio on any x86-64 machine.
set -euo pipefail

BUILD=${BUILD:-build}
REPETITIONS=${REPETITIONS:-5}
# Google Benchmark reports no median of a single run: its tables would be empty.
if [ "$REPETITIONS" -lt 2 ]; then
  echo "bench.sh: REPETITIONS=$REPETITIONS gives no median; 2 runs are taken" >&2
  REPETITIONS=2
fi
BIN=$BUILD/bin

# Recorded on the 2-core development machine before the speed work (load
# average about 10 from other builds, so the times are on the slow side).
BEFORE_DEFAULT_US=790          # RunSolver, default case, CPU
BEFORE_OUTER_MS=140            # RunSolver, outer-cycle limit, CPU
BEFORE_STUDY1=598              # cases/s, 400-case study, 1 thread, wall clock
BEFORE_STUDY2=976              # cases/s, 2 threads, wall clock
BEFORE_STUDY_CPU1=1256         # cases per CPU second, 1 thread
BEFORE_STUDY_CPU2=1258         # cases per CPU second, 2 threads
BEFORE_IR_DEFAULT=11861446     # instructions per RunSolver, default case
BEFORE_IR_OUTER=2074514433     # instructions, outer-cycle limit
BEFORE_IR_STUDY_CASE=11896034  # instructions per study case

median() {  # median() BINARY FILTER COLUMN: the median row's column (csv)
  "$1" --benchmark_filter="$2" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
       --benchmark_format=csv 2>/dev/null | awk -F, -v col="$3" '/_median/ {print $col}'
}

echo "Solver (Google Benchmark, median of $REPETITIONS, CPU time)"
default_us=$(median "$BIN/tarnivel-bench" 'BM_RunSolverDefault$' 4)
outer_ms=$(median "$BIN/tarnivel-bench" 'BM_RunSolverOuterLimit$' 4)
sweep_us=$(median "$BIN/tarnivel-bench" 'BM_MarchingSweep$' 4)
printf '  %-44s %12s %12s %10s\n' "" before after goal
printf '  %-44s %9s us %9.0f us %10s\n' "RunSolver, default case (22 sweeps)" "$BEFORE_DEFAULT_US" "$default_us" "<= 200 us"
printf '  %-44s %9s ms %9.1f ms %10s\n' "RunSolver, outer-cycle limit (3,703 sweeps)" "$BEFORE_OUTER_MS" "$outer_ms" "<= 50 ms"
printf '  %-44s %12s %9.1f us\n' "one marching sweep" "" "$sweep_us"

echo
echo "Precise mode against the shooting iteration (median of $REPETITIONS, CPU time; goal: about 1.5x)"
printf '  %-44s %12s %12s %7s\n' "die" shooting precise ratio
# The label may hold a comma ("H2=0.025,L2=4"): it is every field from the
# 8th to the one before error_occurred, error_message and the three counters.
"$BIN/tarnivel-bench" --benchmark_filter='BM_PreciseOverShooting' --benchmark_repetitions="$REPETITIONS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {
    label = $8; for (i = 9; i <= NF - 5; i++) label = label "," $i; gsub(/"/, "", label)
    printf "  %-44s %9.2f ms %9.2f ms %6.2fx\n", label, $NF, $(NF - 1), $(NF - 2) }'

echo
echo "A local die body against the rigid die, default die, precise mode (median of $REPETITIONS, CPU time; goal: at most 1.5x)"
"$BIN/tarnivel-bench" --benchmark_filter='BM_DieBodyOverRigid' --benchmark_repetitions="$REPETITIONS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ { label = $8; gsub(/"/, "", label)
    printf "  %-44s %9.3f ms %9.3f ms %6.2fx\n", label " (rigid, with the body)", $NF, $(NF - 1), $(NF - 2) }'

echo
echo "The thermal model against the same die at the inlet temperature throughout, default die, precise mode (median of $REPETITIONS, CPU time; goal: at most 3x)"
printf '  %-44s %12s %12s %7s %13s\n' "melt" isothermal thermal ratio alternations
"$BIN/tarnivel-bench" --benchmark_filter='BM_ThermalOverIsothermal' --benchmark_repetitions="$REPETITIONS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ { label = $8; gsub(/"/, "", label)
    printf "  %-44s %9.3f ms %9.3f ms %6.2fx %13d\n", label, $(NF - 2), $NF, $(NF - 1), $(NF - 3) }'

echo
echo "General melts against the die's own law, default die (median of $REPETITIONS, CPU time; goal: at most 3x)"
echo "  (the bench's Cross melt, then the materials of docs/examples; precise: Newton from the assumed profile)"
printf '  %-44s %12s %12s %7s %14s\n' "melt, mode" "own law" "general" ratio "sweeps (own, general)"
"$BIN/tarnivel-bench" --benchmark_filter='BM_CrossOverOwnLaw|BM_MaterialOverOwnLaw' --benchmark_repetitions="$REPETITIONS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {  # the label of a material holds a comma: the fields from the 8th to the 8th from last
    label = $8; for (i = 9; i <= NF - 7; i++) label = label "," $i; gsub(/"/, "", label)
    printf "  %-44s %9.3f ms %9.3f ms %6.2fx %7d, %d\n", label, $(NF - 1), $(NF - 3), $(NF - 4), $NF, $(NF - 2) }
    /,true,/ && !seen[$1]++ {  # a melt that does not converge: its message once, not once per repetition
      message = $0; sub(/^[^"]*"[^"]*",+true,"/, "", message); sub(/"$/, "", message); print "  " message }'
table_ms=$(median "$BIN/tarnivel-bench" 'BM_MeltTableBuild$' 4)
printf '  %-44s %9.2f ms\n' "Cross table, built once per law and process" "$table_ms"

echo
echo "Study: --sweep Qin=20:46:400 (median of $REPETITIONS)"
study1=$(median "$BIN/tarnivel-study-bench" 'BM_Study/threads:1/' 11)
study2=$(median "$BIN/tarnivel-study-bench" 'BM_Study/threads:2/' 11)
cpu1=$(median "$BIN/tarnivel-study-bench" 'BM_StudyProcessCpu/threads:1/' 11)
cpu2=$(median "$BIN/tarnivel-study-bench" 'BM_StudyProcessCpu/threads:2/' 11)
printf '  %-44s %12s %12s\n' "" before after
printf '  %-44s %12s %12.0f\n' "cases/s, 1 thread (wall clock)" "$BEFORE_STUDY1" "$study1"
printf '  %-44s %12s %12.0f   goal >= 3000\n' "cases/s, 2 threads (wall clock)" "$BEFORE_STUDY2" "$study2"
printf '  %-44s %12s %12.0f\n' "cases per CPU second, 1 thread" "$BEFORE_STUDY_CPU1" "$cpu1"
printf '  %-44s %12s %12.0f\n' "cases per CPU second, 2 threads" "$BEFORE_STUDY_CPU2" "$cpu2"
awk -v a="$study1" -v b="$study2" -v c="$cpu1" -v d="$cpu2" 'BEGIN {
  printf "  speed-up 1 -> 2 threads %.2f (wall clock); CPU per case with 2 threads %+.1f %%\n", b / a, (c / d - 1) * 100 }'

echo
echo "Sensitivities and tolerance study of the default die (median of $REPETITIONS), against one precise solve"
solve_ms=$(median "$BIN/tarnivel-study-bench" 'BM_PreciseSolve$' 4)
sens_ms=$(median "$BIN/tarnivel-study-bench" 'BM_Sensitivities$' 4)
tol1_ms=$(median "$BIN/tarnivel-study-bench" 'BM_ToleranceStudy/threads:1/' 3)
tol2_ms=$(median "$BIN/tarnivel-study-bench" 'BM_ToleranceStudy/threads:2/' 3)
printf '  %-52s %9.2f ms\n' "one precise solve (CPU)" "$solve_ms"
awk -v s="$solve_ms" -v a="$sens_ms" -v b="$tol1_ms" -v c="$tol2_ms" 'BEGIN {
  printf "  %-52s %9.2f ms %7.2f solves\n", "sensitivities to the 21 parameters (CPU)", a, a / s
  printf "  %-52s %9.0f ms %7.0f solves\n", "tolerance study H1, H2 +-0.001, 2000 dies, 1 thread", b, b / s
  printf "  %-52s %9.0f ms %7.0f solves   goal < 3 s\n", "the same, 2 threads (wall clock)", c, c / s }'

echo
echo "Batch start (CPU time per process, mean of 20)"
TIMEFORMAT='%U %S'
for args in "--help" "-o /tmp/tarnivel-bench-report.txt"; do
  t=$( { time (for i in $(seq 20); do "$BIN/tarnivel-batch" $args >/dev/null; done) ; } 2>&1 )
  printf '  %-44s %9.1f ms\n' "tarnivel-batch $args" "$(echo "$t" | awk '{print ($1 + $2) * 1000 / 20}')"
done
rm -f /tmp/tarnivel-bench-report.txt
printf '  %-44s %12s\n' "Qt libraries linked by tarnivel-batch" "$(ldd "$BIN/tarnivel-batch" | grep -c 'libQt' || true)"

echo
echo "Viewer: a 1,000,000-row study of the shape of --sweep Qin=20:46:1000 --sweep TaperGamma=0:0.3:1000 (goal < 3 s)"
if [ -x "$BIN/tarnivel-view-bench" ]; then
  "$BIN/tarnivel-view-bench" 2>/dev/null | sed -n 's/^  /  /p'
else
  echo "  tarnivel-view-bench is not built"
fi

echo
echo "Viewer: a 1,000,000-case study run from a die page's Study tab, its map (then its distribution) shown"
echo "  (goals: no wait of the event loop above about 100 ms; memory at most the same CSV's opened from its file)"
if [ -x "$BIN/tarnivel-workbench-bench" ]; then
  for shown in map distribution; do
    "$BIN/tarnivel-workbench-bench" 1000 "$shown" 2>/dev/null | sed 's/^/  /'
  done
else
  echo "  tarnivel-workbench-bench is not built"
fi

echo
echo "Viewer: a die page, from a slider's move to the redrawn profile (goal <= 30 ms, solve plus draw)"
if [ -x "$BIN/tarnivel-die-page-bench" ]; then
  "$BIN/tarnivel-die-page-bench" 2>/dev/null | sed -n 's/^  /  /p'
else
  echo "  tarnivel-die-page-bench is not built"
fi

echo
if command -v valgrind >/dev/null; then
  echo "Instructions (callgrind; the same on every run)"
  count() {  # count CASE RUNS FUNCTION: instructions collected inside FUNCTION
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$3" "$BIN/tarnivel-solver-work" "$1" "$2" 2>&1 |
      awk '/Collected/ {print $4}'
  }
  ir_default=$(( $(count default 10 'tarnivel::RunSolver*') / 10 ))
  ir_outer=$(count outer-limit 1 'tarnivel::RunSolver*')
  ir_case=$(( $(count study 1 'tarnivel::RunCase(*') / 400 ))
  printf '  %-44s %14s %14s %7s\n' "" before after ratio
  for row in "RunSolver, default case:$BEFORE_IR_DEFAULT:$ir_default" \
             "RunSolver, outer-cycle limit:$BEFORE_IR_OUTER:$ir_outer" \
             "one study case:$BEFORE_IR_STUDY_CASE:$ir_case"; do
    IFS=: read -r label before after <<<"$row"
    printf '  %-44s %14s %14s %6.2fx\n' "$label" "$before" "$after" "$(awk -v a="$before" -v b="$after" 'BEGIN {print a / b}')"
  done
  # A Cross melt against the die's own law, one solve of the default die each.
  ir_own_p=$(( $(count default-precise 10 'tarnivel::RunPreciseSolver*') / 10 ))
  ir_cross=$(( $(count cross 10 'tarnivel::RunSolver*') / 10 ))
  ir_cross_p=$(( $(count cross-precise 10 'tarnivel::RunPreciseSolver*') / 10 ))
  printf '  %-44s %14s %14s %7s\n' "default die, one solve (goal: at most 3x)" "own law" general ratio
  rows=("Cross, shooting:$ir_default:$ir_cross" "Cross, precise:$ir_own_p:$ir_cross_p")
  # bench/BenchCases.h's kBenchMaterials.  A run that does not converge (tarnivel-solver-work says so on
  # its last line: shooting "kind 0," or precise "converged 1," when it does) is named, not divided.
  for melt in ldpe.toml@210 ldpe.toml@230 pp.toml@190 isofil-hk10-tvhm.toml@230 ldpe-150r.toml@160; do
    for mode in material material-precise; do
      toggle='tarnivel::RunSolver*' own=$ir_default shown="shooting" converged='kind 0,'
      if [ "$mode" = material-precise ]; then
        toggle='tarnivel::RunPreciseSolver*' own=$ir_own_p shown="precise" converged='converged 1,'
      fi
      out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$toggle" \
        "$BIN/tarnivel-solver-work" "$mode" "$melt" 10 2>&1)
      ir_m=$(( $(echo "$out" | awk '/Collected/ {print $4}') / 10 ))
      if echo "$out" | grep -q "$converged"; then
        rows+=("${melt/@/ at } C, $shown:$own:$ir_m")
      else
        rows+=("${melt/@/ at } C, $shown:$own:does not converge")
      fi
    done
  done
  for row in "${rows[@]}"; do
    IFS=: read -r label own cross <<<"$row"
    if [ "$cross" = "does not converge" ]; then
      printf '  %-44s %14s %14s\n' "$label" "$own" "$cross"
    else
      printf '  %-44s %14s %14s %6.2fx\n' "$label" "$own" "$cross" "$(awk -v a="$own" -v b="$cross" 'BEGIN {print b / a}')"
    fi
  done
else
  echo "Instructions: install valgrind (make deps) for the callgrind counts."
fi

echo
echo "Lip settings for 26 bolts on the default die against one precise solve (median of $REPETITIONS, CPU time; goal: at most 30x)"
"$BIN/tarnivel-lip-bench" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ { printf "  %-44s %9.3f ms %9.3f ms %6.2fx\n", "precise solve, settings", $(NF - 1), $(NF - 2), $(NF - 3) }'

echo
echo "Crown of slot 2, 9 control points, over a window of 9 flow rates (the LDPE die with ldpe-body.toml at 230 C;"
echo "goal: at most 300 precise solves; median of $REPETITIONS, CPU time, as a multiple of one precise solve of the uncrowned die)"
"$BIN/tarnivel-crown-bench" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {  # counters in name order: crowns, goal_solves, search/solve, solves, the two worst U
    printf "  %-44s %6d crowns, %4d solves (goal <= %d), %6.0f solves of CPU time\n", "SLSQP on the epigraph form", $(NF - 5), $(NF - 2), $(NF - 4), $(NF - 3)
    printf "  %-44s %.4f under load, %.4f crowned\n", "worst U over the window", $NF, $(NF - 1) }'

echo
echo "Optimisation over a 9-point operating window against a 40 x 40 grid (goals: worst U at least the grid's,"
echo "above the single-point optimum's; at most 0.2 of the grid's time)"
"$BIN/tarnivel-window-bench" 2 | sed 's/^/  /'
