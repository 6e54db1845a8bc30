#include "cli/CrownRun.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/BatchOutput.h"
#include "cli/DieBodyCheck.h"
#include "cli/OutputFile.h"
#include "cli/WindowRun.h"
#include "optimise/CrownOptimiser.h"
#include "optimise/WindowOptimiser.h"
#include "report/DieBodyFile.h"
#include "study/CsvText.h"
#include "study/OperatingWindow.h"
#include "study/Study.h"

namespace tarnivel::batch {

namespace {

using optimise::CrownDesign;
using optimise::CrownRequest;
using optimise::CrownResult;

CrownRequest RequestOf(const Options& options, const BatchIo& io) {
  CrownRequest request = *options.crown;
  request.rangeUm = options.crownRangeUm.value_or(optimise::kDefaultCrownRangeUm);
  request.freeMean = options.crownFreeMean;
  request.objective = options.objective;
  request.maxPressureMPa = options.maxPressureMPa;
  request.maxEvaluations = options.maxEvaluations.value_or(optimise::kDefaultCrownEvaluations);
  request.stop = io.stop;
  return request;
}

std::string TraceHeader(const CrownRequest& request, bool overWindow, bool material) {
  std::string line(kCaseNumberColumn);
  for (const std::string& name : optimise::CrownPointNames(request)) line += "," + name;
  return line + CaseRowHeader(optimise::TraceShape(SolveMode::Precise, overWindow, true, material)) + "\n";
}

std::string TraceRow(const optimise::CrownDie& die, const OperatingWindow* window, bool material) {
  std::string line = std::to_string(die.number);
  for (const std::string& text : die.point.texts) line += "," + text;
  return line +
         CaseRowFields(optimise::TraceRowOf(die.point, window),
                       optimise::TraceShape(SolveMode::Precise, window != nullptr, true, material)) +
         "\n";
}

std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

// The three dies side by side: rigid, under load without a crown, with it.
std::string DesignTable(const CrownResult& r, bool overWindow) {
  constexpr std::size_t kLabel = 32, kCell = 22;
  const CrownDesign* dies[] = {&r.rigid, &r.uncrowned, &r.crowned};
  std::string s = "  " + Padded("", kLabel);
  for (const char* name : {"rigid die", "under load", "under load, crowned"}) s += Padded(name, kCell);
  s += "\n";
  const auto row = [&](const std::string& label, auto value) {
    std::string line = "  " + Padded(label, kLabel);
    for (const CrownDesign* d : dies) {
      // A design that was never solved is the crown no feasible one of which was found.
      line += Padded(d->solved ? value(*d) : d->message.empty() ? "none feasible" : "does not solve", kCell);
    }
    s += line + "\n";
  };
  row(overWindow ? "worst U" : "U", [](const CrownDesign& d) { return Printf("%.10f", d.worstUniformity); });
  if (overWindow) row("weighted mean U", [](const CrownDesign& d) { return Printf("%.10f", d.meanUniformity); });
  row(overWindow ? "1 - worst U" : "1 - U", [](const CrownDesign& d) { return Printf("%.4e", 1 - d.worstUniformity); });
  row(overWindow ? "highest entrance pressure (MPa)" : "entrance pressure (MPa)",
      [](const CrownDesign& d) { return Printf("%.6f", d.maxPressureMPa); });
  for (int k = 0; k < 2; ++k) {
    row("largest opening, slot " + std::to_string(k + 1) + " (um)",
        [k](const CrownDesign& d) { return Printf("%.4f", d.largestOpeningUm[k]); });
  }
  return s;
}

std::string CrownSummary(const CrownRequest& request, const CrownResult& r, bool overWindow) {
  const std::string slot = "slot " + std::to_string(request.slot + 1);
  std::string s = "Crown of " + slot + ": " + std::to_string(request.points) + " control points at x =";
  for (const double x : r.xCm) s += " " + FormatNumber(x);
  s += " cm, each within +-" + FormatNumber(request.rangeUm) + " um of the nominal gap " + FormatNumber(r.nominalCm) +
       " cm; " + (request.freeMean ? "its mean free" : "its mean over stations 1-100 held at the nominal gap") + "\n";
  s += "SLSQP on the sensitivities' exact gradients: " + std::to_string(r.evaluations) + " crowns tried, " +
       std::to_string(r.solves) + " dies solved in precise mode (" + Printf("%.2f", r.seconds) + " s); it stopped as " +
       r.stopReason + "\n";
  s += DesignTable(r, overWindow);
  if (!r.found) return s + "No crown tried was feasible.\n";
  s += "Crown (um from the nominal gap):";
  for (const double g : r.gapsCm) s += " " + Printf("%+.3f", (g - r.nominalCm) * 1e4);
  s += "\nCrown gaps (cm):";
  for (const double g : r.gapsCm) s += " " + FormatNumber(g);
  return s + "\n";
}

int WriteCrownedBody(const Options& options, const CrownResult& r, BatchIo& io) {
  if (const std::string problem = WriteDieBodyFile(*r.body, *options.dieBodyOutFile); !problem.empty()) {
    Say(io.err, problem);
    return kExitOutput;
  }
  io.out << "Die body: " << EscapeControlBytes(*options.dieBodyOutFile) << "\n";
  return kExitOk;
}

}  // namespace

// The crowned die's melt warnings, as every run with a material prints them:
// the crown found solved once more (at each point of a window) through the
// study layer, which words them.
void SayCrownedWarnings(const FieldTexts& base, const OperatingWindow* over, const CrownResult& result, BatchIo& io) {
  FieldTexts crowned = base;
  crowned.dieBody = result.body;
  if (over) {
    SayWindowWarnings(*over, EvaluateWindow(crowned, *over, SolveMode::Precise, 1, io.stop), io);
    return;
  }
  auto state = std::make_unique<ModelState>();
  SayWarnings(io.out, SolveCase(*state, crowned, SolveMode::Precise).warnings);
}

int RunCrown(const Options& options, const FieldTexts& given, BatchIo& io) {
  FieldTexts base = given;
  std::optional<OperatingWindow> window;
  if (options.hasWindow()) {
    int status = kExitOk;
    window = ReadCheckedWindow(options, base, {}, io, status);
    if (!window) return status;
  }
  const CrownRequest request = RequestOf(options, io);
  if (const std::string problem = optimise::CrownRequestProblem(request, base, window.has_value()); !problem.empty()) {
    Say(io.err, "--optimise-crown: " + problem);
    return kExitUsage;
  }
  if (const int k = FirstTextNotANumber(base); k >= 0) {
    ReportNotANumber(base, ConversionError(base.parameters[k]).message(), io.err);
    return kExitNotANumber;
  }
  PendingFile csv;
  std::string error;
  if (options.csvFile && !csv.Open(*options.csvFile, error)) {
    Say(io.err, error);
    return kExitOutput;
  }
  const OperatingWindow* over = window ? &*window : nullptr;
  const bool material = over ? WindowUsesMaterial(*over, base) : !base.material.empty();
  bool written = !options.csvFile || csv.Write(TraceHeader(request, over != nullptr, material), error);
  const CrownResult result = optimise::OptimiseCrown(base, over, request, [&](const optimise::CrownDie& die) {
    if (options.csvFile) written = written && csv.Write(TraceRow(die, over, material), error);
  });
  if (options.csvFile && (!written || !csv.Commit(error))) {
    Say(io.err, error.empty() ? "cannot write the CSV" : error);
    return kExitOutput;
  }
  io.out << CrownSummary(request, result, over != nullptr);
  if (result.found && material) SayCrownedWarnings(base, over, result, io);
  if (options.csvFile) io.out << "CSV: " << EscapeControlBytes(*options.csvFile) << "\n";
  if (result.interrupted) return InterruptedStatus();
  if (!result.found) return kExitNoFeasiblePoint;
  if (options.dieBodyOutFile) return WriteCrownedBody(options, result, io);
  return kExitOk;
}

}  // namespace tarnivel::batch
