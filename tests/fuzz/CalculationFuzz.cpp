// Arbitrary parameter texts through both ways the batch front end computes a
// case: the single case (the window's calculation command, which writes the
// report) and a study's case (no report), in both solving modes.  Input: up to
// 21 lines, one text per parameter in canonical order; the parameters of
// missing or empty lines keep their default texts, so the empty input is the
// default case.  The bytes after the 21st line's end, when there are any,
// build a die body (FuzzBuild.h: machined gap profiles, the local or the
// matrix model) that both ways take, as a die-body file would give it.
//
// Both ways must end alike: the same outcome, the same message and the same
// figures.  A converged case must have far-end flows within the mode's
// tolerance (the shooting iteration's, or the precise mode's check) and a
// report of 236 lines (and the die body's lines after them) without an
// infinity or a NaN; with a die body, gaps under load that are positive and
// finite, in precise mode the gaps of its own pressures.  A gap that closes
// ends the case as gap-closed with the ClosedGap message, and only with a
// die body.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzBuild.h"
#include "FuzzCheck.h"
#include "report/DieBodyFile.h"
#include "report/Report.h"
#include "solver/DieBody.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "solver/ShootingBracket.h"
#include "study/Calculation.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace {

using namespace tarnivel;

std::string g_report;  // a name of the scratch report file

constexpr char kFuzzTarget[] = "calculation";

// The texts of the input's lines; `bytes` keeps what follows the 21st line.
FieldTexts TextsFrom(std::string_view& bytes) {
  FieldTexts texts = FieldTexts::Defaults();
  for (int k = 0; k < kParameterCount && !bytes.empty(); ++k) {
    const std::size_t lf = bytes.find('\n');
    if (lf != 0) texts.parameters[k] = std::string(bytes.substr(0, lf));
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  }
  texts.resultFileName = g_report;
  return texts;
}

// The die body of the bytes after the texts, made for the die the texts
// describe (its width and rigid gaps; any width when they do not read).
void AddDieBody(FieldTexts& texts, std::string_view bytes) {
  DieInput die;
  const bool read = !ReadDieInputFailure(die, texts, '.');
  fuzz::ByteCursor in(bytes);
  auto body = fuzz::DieBodyFrom(in, read ? die.W.v : 0.0, die.H1.v, die.H2.v);
  if (read && fuzz::UsableWidth(die.W.v)) CHECK(CheckDieBodyWidth(*body, die.W.v).empty());
  texts.dieBodyFile = body->fileName;
  texts.dieBody = std::move(body);
}

std::string ReadReport() {
  std::string contents;
  std::FILE* file = std::fopen(g_report.c_str(), "rb");
  if (file == nullptr) FUZZ_FAIL("cannot read the report");
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) contents.append(buffer, n);
  std::fclose(file);
  return contents;
}

bool HasInfinityOrNaN(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("inf") != std::string::npos || text.find("nan") != std::string::npos;
}

// The calculation's outcome, which the study's case of the same texts must
// share; the scratch report is always written.
Outcome Expected(const CalculationOutcome& outcome) {
  if (outcome.status == Outcome::FileCanNotOpen || outcome.status == Outcome::WriteError) {
    FUZZ_FAIL("the scratch report could not be written");
  }
  return outcome.status;
}

// The gaps under load of a converged die with a body: positive and finite,
// their largest openings finite; in precise mode those of its own station
// pressures (the coupled model solved self-consistently), to well within
// the far-end tolerance.
void CheckLoadedGaps(const ModelState& state, SolveMode mode, const CaseResult& study) {
  const StationTable& t = state.table;
  for (int i = 1; i <= kIntervals; ++i) {
    CHECK(std::isfinite(t.H1[i].v) && t.H1[i].v > 0);
    CHECK(std::isfinite(t.H2[i].v) && t.H2[i].v > 0);
  }
  CHECK(std::isfinite(study.maxOpeningUm[0]) && std::isfinite(study.maxOpeningUm[1]));
  if (mode != SolveMode::Precise) return;
  const DieInput& in = state.input;
  const auto stations = BodyAtStations(in.dieBody, in.W.v, in.H1.v, in.H2.v);
  Column H1{};
  Column H2{};
  LoadedGaps<Real>(*stations, t.P1, t.P2, H1, H2);
  for (int i = 1; i <= kIntervals; ++i) {
    CHECK(std::fabs(H1[i].v - t.H1[i].v) <= 1e-9 * t.H1[i].v);
    CHECK(std::fabs(H2[i].v - t.H2[i].v) <= 1e-9 * t.H2[i].v);
  }
}

// The report of a converged case: 236 lines, and the die body's after them,
// without an infinity or a NaN.
void CheckReport(const FieldTexts& texts, const ModelState& state, const CalculationOutcome& single) {
  const std::string report = ReadReport();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  const std::size_t bodyLines = texts.dieBody ? DieBodyLines(state, single.rigidUniformity).size() : 0;
  CHECK(lines == static_cast<std::size_t>(kReportLines) + bodyLines);
  if (texts.dieBody) CHECK(report.find(std::string("\r\n") + std::string(kDieBodyLine)) != std::string::npos);
  CHECK(!HasInfinityOrNaN(report));
}

// One solving mode on the texts.
void CheckMode(const FieldTexts& texts, SolveMode mode) {
  auto state = std::make_unique<ModelState>();
  PreciseOutcome precise;
  const CalculationOutcome single = RunCalculation(*state, texts, '.', mode, &precise);
  const CaseResult study = RunCase(texts, mode);

  CHECK(study.outcome == Expected(single));
  CHECK(study.message == single.message);
  if (single.status == Outcome::GapClosed) {
    CHECK(texts.dieBody != nullptr);
    CHECK(fuzz::IsClosedGapMessage(single.message));
  }
  if (!single.completed()) return;

  CHECK(study.sweeps == single.sweeps);
  const StationTable& t = state->table;
  const double Qin = state->input.Qin.v;
  CHECK(Qin != 0);
  CHECK(std::fabs(t.Q1[kStations].v / Qin) < kTolerance);
  CHECK(std::fabs(t.Q2[kStations].v / Qin) < kTolerance);
  if (mode == SolveMode::Precise) {  // converged only when checked
    CHECK(precise.converged());
    CHECK(std::fabs(precise.check.farEndFlow1) < kPreciseFarEndTolerance);
    CHECK(std::fabs(precise.check.farEndFlow2) < kPreciseFarEndTolerance);
    CHECK(precise.check.maxIntervalMismatchUlps <= kPreciseRoundingUlps);
    CHECK(precise.diagnostics.growthFactor >= 0);  // not a NaN; infinite beyond the doubles
    CHECK(precise.diagnostics.maxStepStiffness >= 0);
  }
  CHECK(study.entrancePressureMPa == t.P1[1].v / 1000000.0);
  CHECK(study.uniformity == state->Uniformity.v);
  CHECK(std::isfinite(study.qDiff2Min) && std::isfinite(study.qDiff2Max) && study.qDiff2Min <= study.qDiff2Max);

  if (texts.dieBody) CheckLoadedGaps(*state, mode, study);
  CheckReport(texts, *state, single);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int fd = memfd_create("tarnivel-report", 0);
  if (fd >= 0) {
    g_report = "/proc/self/fd/" + std::to_string(fd);
    return 0;
  }
  char name[] = "/tmp/tarnivel-report-XXXXXX";
  if (mkstemp(name) < 0) FUZZ_FAIL("cannot create a scratch file");
  g_report = name;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FieldTexts texts = TextsFrom(bytes);
  if (!bytes.empty()) AddDieBody(texts, bytes);
  CheckMode(texts, SolveMode::Shooting);
  CheckMode(texts, SolveMode::Precise);
  return 0;
}
