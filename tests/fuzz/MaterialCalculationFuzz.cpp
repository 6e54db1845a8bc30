// Random valid melts and melt temperatures through both solving modes.
//
// Input: the first 16 bytes choose the law (power law, Cross,
// Carreau-Yasuda), its numbers within the ranges a material file accepts
// (spread over decades where they are scales), the shift (none, Arrhenius,
// WLF) and the melt temperature; the rest is up to 21 lines of parameter
// texts in canonical order, as CalculationFuzz reads them (missing or empty
// lines keep their default texts, so a short input is the default die).
//
// Every run must end in an outcome, never an escaped exception or a crash.  A
// converged case has finite results, far-end flows within the mode's
// tolerance, and, in the precise mode, a result that passed its own check.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "solver/FieldTexts.h"
#include "solver/Melt.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "solver/ShootingBracket.h"

namespace {

using namespace tarnivel;

constexpr char kFuzzTarget[] = "material calculation";

// A byte as a fraction in [0, 1].
double Fraction(std::uint8_t byte) { return byte / 255.0; }
// A byte spread geometrically over [low, high].
double Decades(std::uint8_t byte, double low, double high) { return low * std::pow(high / low, Fraction(byte)); }
double Linear(std::uint8_t byte, double low, double high) { return low + (high - low) * Fraction(byte); }

struct Melted {
  MeltLaw law;
  double temperatureC = 0.0;
};

Melted MeltFrom(const std::array<std::uint8_t, 16>& b) {
  Melted m;
  MeltLaw& law = m.law;
  const int kind = b[0] % 3;
  law.n = Linear(b[1], 0.05, 1.5);
  if (kind == 0) {
    law.kind = LawKind::PowerLaw;
    law.K = Decades(b[2], 0.1, 1e5);
    // eta_max is required below n = 1; above it is optional (0: none).
    law.etaMax = law.n < 1.0 || b[3] % 2 == 0 ? Decades(b[4], 1.0, 1e7) : 0.0;
  } else {
    law.kind = kind == 1 ? LawKind::Cross : LawKind::CarreauYasuda;
    law.eta0 = Decades(b[2], 0.1, 1e5);
    law.lambda = Decades(b[4], 1e-4, 1e3);
    if (law.kind == LawKind::CarreauYasuda) {
      law.a = Decades(b[5], 0.2, 5.0);
      law.etaInf = b[3] % 2 == 0 ? 0.0 : law.eta0 * Decades(b[6], 1e-6, 0.9);
    }
  }
  const double referenceC = Linear(b[8], 150.0, 300.0);
  m.temperatureC = referenceC + Linear(b[9], -60.0, 60.0);
  switch (b[7] % 3) {
    case 0:
      break;
    case 1:
      law.shift.kind = ShiftKind::Arrhenius;
      law.shift.referenceC = referenceC;
      law.shift.activationEnergy = Decades(b[10], 1e3, 2e5);
      break;
    case 2:
      law.shift.kind = ShiftKind::Wlf;
      law.shift.referenceC = referenceC;
      law.shift.c1 = Linear(b[10], 1.0, 20.0);
      law.shift.c2 = Linear(b[11], 70.0, 200.0);  // above the largest cooling, so C2 + T - Tref > 0
      break;
  }
  return m;
}

FieldTexts TextsFrom(std::string_view bytes) {
  FieldTexts texts = FieldTexts::Defaults();
  for (int k = 0; k < kParameterCount && !bytes.empty(); ++k) {
    const std::size_t lf = bytes.find('\n');
    if (lf != 0) texts.parameters[k] = std::string(bytes.substr(0, lf));
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  }
  return texts;
}

bool AllFinite(const Column& column) {
  for (int i = 1; i <= kIntervals; ++i) {
    if (!std::isfinite(column[i].v)) return false;
  }
  return true;
}

void CheckConverged(const ModelState& state) {
  const StationTable& t = state.table;
  const double Qin = state.input.Qin.v;
  CHECK(Qin != 0);
  CHECK(std::fabs(t.Q1[kStations].v / Qin) < kTolerance);
  CHECK(std::fabs(t.Q2[kStations].v / Qin) < kTolerance);
  CHECK(std::isfinite(state.Uniformity.v));
  for (const Column* column : {&t.P1, &t.P2, &t.DelQ2, &t.APP_SR_C1, &t.APP_VIS_C1, &t.APP_VIS_C2, &t.SR_S1, &t.VIS_S1,
                               &t.N_S1, &t.SR_S2, &t.VIS_S2, &t.N_S2, &t.RTime}) {
    CHECK(AllFinite(*column));
  }
  // A viscosity law's viscosities and indices: not negative (a thickening
  // power law has none at rest), the index within the law's range.
  for (int i = 1; i <= kIntervals; ++i) {
    CHECK(t.VIS_S2[i].v >= 0 && t.APP_VIS_C1[i].v >= 0);
    CHECK(t.N_S2[i].v > 0 && t.N_S2[i].v <= 1.5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 16> head{};
  const std::size_t used = size < head.size() ? size : head.size();
  for (std::size_t k = 0; k < used; ++k) head[k] = data[k];
  const Melted melted = MeltFrom(head);
  const FieldTexts texts = TextsFrom(std::string_view(reinterpret_cast<const char*>(data) + used, size - used));

  auto state = std::make_unique<ModelState>();
  if (ReadDieInputFailure(state->input, texts, '.')) return 0;  // not a die
  try {
    SetMelt(state->input, melted.law, melted.temperatureC);
  } catch (const FloatingPointFault&) {
    return 0;  // a shift factor beyond the doubles: refused before any work
  }

  auto shot = std::make_unique<ModelState>(*state);
  const SolverOutcome shooting = RunSolver(*shot);
  if (shooting.converged()) CheckConverged(*shot);

  auto precise = std::make_unique<ModelState>(*state);
  const PreciseOutcome outcome = RunPreciseSolver(*precise);
  if (outcome.converged()) {
    CheckConverged(*precise);
    CHECK(std::fabs(outcome.check.farEndFlow1) < kPreciseFarEndTolerance);
    CHECK(std::fabs(outcome.check.farEndFlow2) < kPreciseFarEndTolerance);
    CHECK(outcome.check.maxIntervalMismatchUlps <= kPreciseRoundingUlps);
    CHECK(outcome.diagnostics.growthFactor >= 0);
  } else {
    CHECK(!outcome.message.empty());
  }
  return 0;
}
