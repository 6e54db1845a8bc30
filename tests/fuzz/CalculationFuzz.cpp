// Arbitrary parameter texts through both ways the batch front end computes a
// case: the single case (the window's calculation command, which writes the
// report) and a study's case (no report), in both solving modes.  Input: up to
// 21 lines, one text per parameter in canonical order; the parameters of
// missing or empty lines keep their default texts, so the empty input is the
// default case.
//
// Both ways must end alike: the same outcome, the same message and the same
// figures.  A converged case must have far-end flows within the mode's
// tolerance (the shooting iteration's, or the precise mode's check) and a
// report of 236 lines without an infinity or a NaN.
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

#include "FuzzCheck.h"
#include "report/Report.h"
#include "solver/PreciseSolver.h"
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

FieldTexts TextsFrom(std::string_view bytes) {
  FieldTexts texts = FieldTexts::Defaults();
  for (int k = 0; k < kParameterCount && !bytes.empty(); ++k) {
    const std::size_t lf = bytes.find('\n');
    if (lf != 0) texts.parameters[k] = std::string(bytes.substr(0, lf));
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  }
  texts.resultFileName = g_report;
  return texts;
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

// One solving mode on the texts.
void CheckMode(const FieldTexts& texts, SolveMode mode) {
  auto state = std::make_unique<ModelState>();
  PreciseOutcome precise;
  const CalculationOutcome single = RunCalculation(*state, texts, '.', mode, &precise);
  const CaseResult study = RunCase(texts, mode);

  CHECK(study.outcome == Expected(single));
  CHECK(study.message == single.message);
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

  const std::string report = ReadReport();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  CHECK(lines == static_cast<std::size_t>(kReportLines));
  CHECK(!HasInfinityOrNaN(report));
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
  const FieldTexts texts = TextsFrom(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckMode(texts, SolveMode::Shooting);
  CheckMode(texts, SolveMode::Precise);
  return 0;
}
