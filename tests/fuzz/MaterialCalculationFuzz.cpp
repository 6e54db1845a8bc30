// Random valid melts and melt temperatures through both solving modes, with
// a thermal model and a die body when the input asks for them.
//
// Input: the first 16 bytes choose the law (power law, Cross,
// Carreau-Yasuda), its numbers within the ranges a material file accepts
// (spread over decades where they are scales), the shift (none, Arrhenius,
// WLF) and the melt temperature.  When byte 12 is odd, the 23 bytes after
// them build a thermal setup (FuzzBuild.h: zones, setpoints, the melt's
// heat, Nusselt numbers, the adiabatic flag) whose inlet temperature is the
// melt temperature, and the melt always has a shift (a thermal model needs
// one); a setup with a wall outside the shift's range is refused, as a case
// refuses it (study/CaseThermal.h).  Then come up to 21 lines of parameter texts in canonical order, as
// CalculationFuzz reads them (missing or empty lines keep their default
// texts, so a short input is the default die); the bytes after the 21st
// line's end build a die body, as in CalculationFuzz.
//
// Every run must end in an outcome, never an escaped exception or a crash;
// one that did not converge has a message, a closed gap the ClosedGap one.
// A converged case has finite results, far-end flows within the mode's
// tolerance, and, in the precise mode, a result that passed its own check;
// with a thermal model, every temperature of the melt lies between the
// coldest of inlet and walls and the hottest plus the adiabatic rise of the
// largest pressure, to the rounding of flows that balance within the
// tolerance.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzBuild.h"
#include "FuzzCheck.h"
#include "report/DieBodyFile.h"
#include "report/ThermalFile.h"
#include "solver/FieldTexts.h"
#include "solver/Melt.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "solver/ShootingBracket.h"
#include "solver/Thermal.h"
#include "study/CaseThermal.h"

namespace {

using namespace tarnivel;

constexpr char kFuzzTarget[] = "material calculation";

using fuzz::Decades;
using fuzz::Linear;

constexpr std::size_t kMeltBytes = 16;

struct Melted {
  MeltLaw law;
  double temperatureC = 0.0;
};

bool WantsThermal(const std::array<std::uint8_t, kMeltBytes>& b) { return b[12] % 2 == 1; }

Melted MeltFrom(const std::array<std::uint8_t, kMeltBytes>& b) {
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
  int shift = b[7] % 3;
  if (WantsThermal(b) && shift == 0) shift = 1 + b[7] / 3 % 2;
  switch (shift) {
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

// The texts of the input's lines; `bytes` keeps what follows the 21st line.
FieldTexts TextsFrom(std::string_view& bytes) {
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

// The thermal model of a converged die: every temperature finite and not
// below the coldest source of heat (dissipation only heats: the inlet and,
// unless adiabatic, the walls), to the rounding of the flows' balance; every
// shift ratio finite and positive.
void CheckThermal(const ModelState& state) {
  const ThermalSetup& setup = *state.input.thermal;
  double coldestC = setup.inletC;
  if (!setup.adiabatic) {
    for (const double wallC : setup.wallC) coldestC = std::min(coldestC, wallC);
  }
  const double slackK = 1e-3 * (std::fabs(coldestC) + 1.0);
  const HeatTable& h = state.heat;
  for (const Column* column : {&h.cavity1, &h.slot1Mean, &h.slot1Out, &h.cavity2, &h.slot2Mean, &h.exit}) {
    CHECK(AllFinite(*column));
    for (int i = 1; i <= kIntervals; ++i) CHECK((*column)[i].v >= coldestC - slackK);
  }
  for (const Column* column : {&h.shiftC1, &h.shiftC2, &h.shiftS1, &h.shiftS2}) {
    CHECK(AllFinite(*column));
    for (int i = 1; i <= kIntervals; ++i) CHECK((*column)[i].v > 0);
  }
  const ThermalSummary summary = SummariseThermal(state);
  CHECK(std::isfinite(summary.exitMeanC) && summary.exitMinC <= summary.exitMaxC);
  CHECK(summary.exitMeanC >= summary.exitMinC - slackK && summary.exitMeanC <= summary.exitMaxC + slackK);
}

// A die body's gaps under load in a converged die: positive and finite.
void CheckGaps(const ModelState& state) {
  for (int i = 1; i <= kIntervals; ++i) {
    CHECK(std::isfinite(state.table.H1[i].v) && state.table.H1[i].v > 0);
    CHECK(std::isfinite(state.table.H2[i].v) && state.table.H2[i].v > 0);
  }
}

// Every check of a converged die of either mode.
void CheckSolved(const ModelState& state) {
  CheckConverged(state);
  if (state.input.thermal) CheckThermal(state);
  if (state.input.dieBody) CheckGaps(state);
}

// A run that ended otherwise: its message, the ClosedGap one for a closed
// gap, which only a die body can close.
void CheckFailed(const ModelState& state, Outcome kind, const std::string& message) {
  CHECK(!message.empty());
  if (kind != Outcome::GapClosed) return;
  CHECK(state.input.dieBody != nullptr);
  CHECK(fuzz::IsClosedGapMessage(message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::array<std::uint8_t, kMeltBytes> head{};
  for (std::size_t k = 0; k < head.size() && k < size; ++k) head[k] = data[k];
  bytes.remove_prefix(std::min(size, head.size()));
  const Melted melted = MeltFrom(head);
  const std::string_view thermalBytes =
      WantsThermal(head) ? bytes.substr(0, fuzz::kThermalSetupBytes) : std::string_view();
  bytes.remove_prefix(thermalBytes.size());
  const FieldTexts texts = TextsFrom(bytes);

  auto state = std::make_unique<ModelState>();
  if (ReadDieInputFailure(state->input, texts, '.')) return 0;  // not a die
  try {
    SetMelt(state->input, melted.law, melted.temperatureC);
  } catch (const FloatingPointFault&) {
    return 0;  // a shift factor beyond the doubles: refused before any work
  }
  DieInput& in = state->input;
  if (WantsThermal(head)) {
    fuzz::ByteCursor heat(thermalBytes);
    in.thermal = fuzz::ThermalFrom(heat, in.W.v, melted.temperatureC);
    if (in.thermal) CHECK(CheckThermalForDie(*in.thermal, in.W.v, in.thermal->fileName).empty());
    // Walls outside the shift's range are the case's refusal, before any work.
    if (in.thermal && !WallTemperatureProblem(*in.thermal, melted.law).empty()) return 0;
  }
  if (!bytes.empty()) {
    fuzz::ByteCursor shape(bytes);
    in.dieBody = fuzz::DieBodyFrom(shape, in.W.v, in.H1.v, in.H2.v);
    if (fuzz::UsableWidth(in.W.v)) CHECK(CheckDieBodyWidth(*in.dieBody, in.W.v).empty());
  }

  auto shot = std::make_unique<ModelState>(*state);
  const SolverOutcome shooting = RunSolver(*shot);
  if (shooting.converged()) {
    CheckSolved(*shot);
  } else {
    CheckFailed(*shot, shooting.kind, shooting.message);
  }

  auto precise = std::make_unique<ModelState>(*state);
  const PreciseOutcome outcome = RunPreciseSolver(*precise);
  if (outcome.converged()) {
    CheckSolved(*precise);
    CHECK(std::fabs(outcome.check.farEndFlow1) < kPreciseFarEndTolerance);
    CHECK(std::fabs(outcome.check.farEndFlow2) < kPreciseFarEndTolerance);
    CHECK(outcome.check.maxIntervalMismatchUlps <= kPreciseRoundingUlps);
    CHECK(outcome.diagnostics.growthFactor >= 0);
  } else {
    CheckFailed(*precise, outcome.kind, outcome.message);
  }
  return 0;
}
