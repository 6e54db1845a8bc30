// The optimisation over an operating window against a grid over the same box.
//
// The default die, a window of 9 points (Qin 15, 33, 60 x PowerN 0.4, 0.5,
// 0.6, the nominal 33 / 0.5 first), TaperGamma in -0.5 .. 1.5 and Lend1 in
// 1 .. 3, precise mode: a 40 x 40 grid, every die solved at every point (one
// study of 14,400 cases), is judged by its worst U, and the window optimiser
// (the single-point optimisation at the first point included, as the batch
// runs it) runs on the same threads.  Printed: both worst U, that of the
// single-point optimum over the window, and the optimiser's time as a part of
// the grid's, in wall-clock and in process CPU time (the latter holds on a
// machine busy with other work).  Both run in this one process.
//
//   tarnivel-window-bench [THREADS]   (default 2)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "optimise/WindowOptimiser.h"
#include "study/OperatingWindow.h"
#include "study/Study.h"
#include "study/StudyPlan.h"

namespace {

using namespace tarnivel;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = ProcessCpuSeconds();

  double WallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
  double CpuSeconds() const { return ProcessCpuSeconds() - cpu; }
};

OperatingWindow NinePointWindow() {
  const std::string csv =
      "label,Qin,PowerN\n33/0.5,33,0.5\n15/0.4,15,0.4\n15/0.5,15,0.5\n15/0.6,15,0.6\n33/0.4,33,0.4\n"
      "33/0.6,33,0.6\n60/0.4,60,0.4\n60/0.5,60,0.5\n60/0.6,60,0.6\n";
  return ParseOperatingWindow(csv, "bench");
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
  const OperatingWindow window = NinePointWindow();
  const FieldTexts base = FieldTexts::Defaults();
  const int gamma = FindParameter("TaperGamma");
  const int lend1 = FindParameter("Lend1");
  const std::vector<std::string> gammas = AxisTexts(SweepAxis{gamma, -0.5, 1.5, 40});
  const std::vector<std::string> lengths = AxisTexts(SweepAxis{lend1, 1.0, 3.0, 40});
  const std::size_t points = window.points.size();
  const std::size_t dies = gammas.size() * lengths.size();

  // The grid: case k is die k / points at point k % points.
  const Clock gridClock;
  std::vector<CaseResult> results(dies * points);
  StudySettings settings;
  settings.threads = threads;
  settings.mode = SolveMode::Precise;
  settings.onRow = [&](std::size_t k, const CaseResult& r) {
    results[k] = r;
    return true;
  };
  RunCases(
      dies * points,
      [&](std::size_t k) {
        FieldTexts texts = ScenarioTexts(base, window.points[k % points]);
        texts.parameters[gamma] = gammas[k / points / lengths.size()];
        texts.parameters[lend1] = lengths[k / points % lengths.size()];
        return texts;
      },
      settings);
  double bestWorst = -1;
  std::size_t bestDie = 0;
  for (std::size_t d = 0; d < dies; ++d) {
    const std::vector<CaseResult> die(results.begin() + static_cast<std::ptrdiff_t>(d * points),
                                      results.begin() + static_cast<std::ptrdiff_t>((d + 1) * points));
    const WindowSummary s = SummariseWindow(window, die);
    if (s.allSolved && s.worstUniformity > bestWorst) {
      bestWorst = s.worstUniformity;
      bestDie = d;
    }
  }
  const double gridWall = gridClock.WallSeconds();
  const double gridCpu = gridClock.CpuSeconds();

  const Clock optimiserClock;
  optimise::Settings optimiser;
  optimiser.objective = optimise::Objective::WorstUniformity;
  optimiser.maxEvaluations = optimise::kDefaultWindowEvaluations;
  optimiser.threads = threads;
  const optimise::WindowOptimisation run =
      optimise::OptimiseOverWindow(base, window, {{gamma, -0.5, 1.5}, {lend1, 1.0, 3.0}}, optimiser, SolveMode::Precise,
                                   optimise::kDefaultMaxEvaluations);
  const double optimiserWall = optimiserClock.WallSeconds();
  const double optimiserCpu = optimiserClock.CpuSeconds();

  const WindowSummary& best = run.windowOptimum.evaluation.summary;
  const WindowSummary& single = run.singleOptimum.evaluation.summary;
  std::printf("Window of %zu points, TaperGamma -0.5..1.5 x Lend1 1..3, precise mode, %d threads\n", points, threads);
  std::printf("  %-46s %-14s %s\n", "", "worst U", "at");
  std::printf("  %-46s %.10f   TaperGamma %s, Lend1 %s\n", "grid 40 x 40, best by worst U", bestWorst,
              gammas[bestDie / lengths.size()].c_str(), lengths[bestDie % lengths.size()].c_str());
  std::printf("  %-46s %.10f   TaperGamma %s, Lend1 %s\n", "single-point optimum (at 33/0.5)", single.worstUniformity,
              run.singleOptimum.texts[0].c_str(), run.singleOptimum.texts[1].c_str());
  std::printf("  %-46s %.10f   TaperGamma %s, Lend1 %s\n", "window optimum", best.worstUniformity,
              run.windowOptimum.texts[0].c_str(), run.windowOptimum.texts[1].c_str());
  std::printf("  solves: grid %zu, optimiser %d (single point) + %d x %zu (window) + %zu (summary)\n", dies * points,
              run.single.evaluations, run.window.evaluations, points, 3 * points);
  std::printf("  time, optimiser / grid: wall clock %.3f, process CPU %.3f\n", optimiserWall / gridWall,
              optimiserCpu / gridCpu);
  const bool atLeastGrid = best.worstUniformity >= bestWorst;
  const bool beatsSingle = best.worstUniformity > single.worstUniformity;
  std::printf("  window optimum >= grid: %s; > single-point optimum: %s\n", atLeastGrid ? "yes" : "NO",
              beatsSingle ? "yes" : "NO");
  return atLeastGrid && beatsSingle ? 0 : 1;
}
