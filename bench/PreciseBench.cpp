// Precise mode against the shooting iteration, on dies where both converge:
// the CPU time of a whole precise run (which starts with the shooting
// iteration and then polishes its profile with Newton's method) relative to
// the shooting run alone.  Target: at most about 1.5.
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchCases.h"
#include "solver/DieBody.h"
#include "solver/FieldTexts.h"
#include "solver/Melt.h"
#include "solver/MeltLaw.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "solver/Thermal.h"

namespace {

using namespace tarnivel;
using bench::ThermalBenchLdpe;
using bench::ThermalBenchZones;

struct BenchDie {
  const char* name;
  std::vector<std::pair<const char*, const char*>> changes;
};

const std::array<BenchDie, 5> kDies{{
    {"default", {}},
    {"Qin=300", {{"Qin", "300"}}},
    {"Qin=3000", {{"Qin", "3000"}}},
    {"TaperGamma=0.5", {{"TaperGamma", "0.5"}}},
    {"H2=0.025,L2=4", {{"H2", "0.025"}, {"L2", "4"}}},
}};

DieInput InputOf(const BenchDie& die) {
  FieldTexts texts = FieldTexts::Defaults();
  for (const auto& [name, text] : die.changes) texts.parameters[FindParameter(name)] = text;
  ModelState state;
  ReadDieInput(state.input, texts);
  return state.input;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Each iteration runs both modes on a fresh state; the counter is the ratio
// of their accumulated CPU times.
void BM_PreciseOverShooting(benchmark::State& bench) {
  const BenchDie& die = kDies[bench.range(0)];
  const DieInput input = InputOf(die);
  double shooting = 0.0;
  double precise = 0.0;
  for (auto _ : bench) {
    ModelState a;
    a.input = input;
    const double t0 = CpuSeconds();
    const SolverOutcome shot = RunSolver(a);
    const double t1 = CpuSeconds();
    ModelState b;
    b.input = input;
    const PreciseOutcome solved = RunPreciseSolver(b);
    const double t2 = CpuSeconds();
    if (!shot.converged() || !solved.converged()) {
      bench.SkipWithError("a mode did not converge on this die");
      break;
    }
    shooting += t1 - t0;
    precise += t2 - t1;
    benchmark::DoNotOptimize(b.Uniformity);
  }
  bench.SetLabel(die.name);
  bench.counters["shooting_ms"] = benchmark::Counter(1e3 * shooting, benchmark::Counter::kAvgIterations);
  bench.counters["precise_ms"] = benchmark::Counter(1e3 * precise, benchmark::Counter::kAvgIterations);
  bench.counters["precise/shooting"] = shooting > 0.0 ? precise / shooting : 0.0;
}
BENCHMARK(BM_PreciseOverShooting)->DenseRange(0, static_cast<int>(kDies.size()) - 1)->Unit(benchmark::kMillisecond);

void BM_RunPreciseSolver(benchmark::State& bench) {
  const DieInput input = InputOf(kDies[0]);
  for (auto _ : bench) {
    ModelState state;
    state.input = input;
    benchmark::DoNotOptimize(RunPreciseSolver(state).newtonSteps);
  }
}
BENCHMARK(BM_RunPreciseSolver)->Unit(benchmark::kMicrosecond);

// A local die body (DieBody.h) on the default die against the same die
// rigid, both in precise mode: the CPU time of a precise run with the body
// relative to the rigid precise run.  The local body (range 0) is the
// README's example: slot 2 machined to a profile, opening by 2.5 um/MPa of
// P1 and a width profile of P2; target: at most 1.5.  Range 1 couples every
// station of slot 2 to every pressure (a full matrix of 0.02 um/MPa): the
// Newton matrix is dense, for the cost of the full coupling.
void BM_DieBodyOverRigid(benchmark::State& bench) {
  const DieInput rigidInput = InputOf(kDies[0]);
  DieInput bodyInput = rigidInput;
  auto body = std::make_shared<DieBody>();
  body->machined[1] = WidthProfile{{0.0, 22.0, 44.0, 66.0}, {0.0395, 0.0398, 0.0400, 0.0401}};
  if (bench.range(0) == 0) {
    body->model = DeflectionModel::Local;
    body->compliance[1][0] = WidthProfile::Constant(2.5 * kCmPerPaPerUmPerMPa);
    body->compliance[1][1] = WidthProfile{{0.0, 33.0, 66.0}, {0.8e-10, 1.4e-10, 0.8e-10}};
  } else {
    body->model = DeflectionModel::Matrix;
    body->matrix[1].assign(static_cast<std::size_t>(kStations) * kMatrixColumns, 0.02 * kCmPerPaPerUmPerMPa);
  }
  bodyInput.dieBody = body;
  double rigid = 0.0;
  double deflecting = 0.0;
  for (auto _ : bench) {
    ModelState a;
    a.input = rigidInput;
    const double t0 = CpuSeconds();
    const bool rigidSolved = RunPreciseSolver(a).converged();
    const double t1 = CpuSeconds();
    ModelState b;
    b.input = bodyInput;
    const bool bodySolved = RunPreciseSolver(b).converged();
    const double t2 = CpuSeconds();
    if (!rigidSolved || !bodySolved) {
      bench.SkipWithError("a die did not converge");
      break;
    }
    rigid += t1 - t0;
    deflecting += t2 - t1;
    benchmark::DoNotOptimize(b.Uniformity);
  }
  bench.SetLabel(bench.range(0) == 0 ? "local" : "full matrix");
  bench.counters["rigid_ms"] = benchmark::Counter(1e3 * rigid, benchmark::Counter::kAvgIterations);
  bench.counters["body_ms"] = benchmark::Counter(1e3 * deflecting, benchmark::Counter::kAvgIterations);
  bench.counters["body/rigid"] = rigid > 0.0 ? deflecting / rigid : 0.0;
}
BENCHMARK(BM_DieBodyOverRigid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The thermal model (Thermal.h) on the default die against the same die at
// the inlet temperature throughout, both in precise mode: the CPU time of the
// coupled solve (the shooting iteration with lagged temperatures, then
// Newton's method alternated with the energy balance) relative to the
// isothermal precise run.  Range 0: an LDPE Cross melt (the README's) with
// five heater zones; range 1: the die's own law (power-law-plateau) shifted
// by Arrhenius.  Target: at most 3.
void BM_ThermalOverIsothermal(benchmark::State& bench) {
  MeltLaw law;
  if (bench.range(0) == 0) {
    law = ThermalBenchLdpe();
  } else {
    law.kind = LawKind::PowerLawPlateau;
    law.plateauEta0 = 10.0;
    law.plateauGamma0 = 1.0;
    law.plateauN = 0.5;
    law.plateauGammaCr = 50.0;
    law.shift = {ShiftKind::Arrhenius, 230.0, 45000.0};
  }
  const std::shared_ptr<ThermalSetup> setup = ThermalBenchZones();
  DieInput isothermalInput = InputOf(kDies[0]);
  SetMelt(isothermalInput, law, setup->inletC);
  DieInput thermalInput = isothermalInput;
  thermalInput.thermal = setup;
  double isothermal = 0.0;
  double thermal = 0.0;
  int alternations = 0;
  for (auto _ : bench) {
    ModelState a;
    a.input = isothermalInput;
    const double t0 = CpuSeconds();
    const bool isothermalSolved = RunPreciseSolver(a).converged();
    const double t1 = CpuSeconds();
    ModelState b;
    b.input = thermalInput;
    const PreciseOutcome solved = RunPreciseSolver(b);
    const double t2 = CpuSeconds();
    if (!isothermalSolved || !solved.converged()) {
      bench.SkipWithError("a die did not converge");
      break;
    }
    isothermal += t1 - t0;
    thermal += t2 - t1;
    alternations = solved.thermalAlternations;
    benchmark::DoNotOptimize(b.Uniformity);
  }
  bench.SetLabel(bench.range(0) == 0 ? "LDPE Cross melt in five zones" : "the die's own law shifted in five zones");
  bench.counters["isothermal_ms"] = benchmark::Counter(1e3 * isothermal, benchmark::Counter::kAvgIterations);
  bench.counters["thermal_ms"] = benchmark::Counter(1e3 * thermal, benchmark::Counter::kAvgIterations);
  bench.counters["thermal/isothermal"] = isothermal > 0.0 ? thermal / isothermal : 0.0;
  bench.counters["alternations"] = alternations;
}
BENCHMARK(BM_ThermalOverIsothermal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
